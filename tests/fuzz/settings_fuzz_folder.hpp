// The scratch folder of the settings loaders' fuzzers, and each input written there as the file
// the loader reads. In memory where the machine has it: every save syncs, and a disk's sync is a
// run's whole cost. The loaders' console lines are discarded.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

inline std::filesystem::path& settings_fuzz_folder() {
    static std::filesystem::path folder;
    return folder;
}

// The loaders' console lines, emptied after each input.
inline std::ostringstream& settings_fuzz_console() {
    static std::ostringstream discarded;
    return discarded;
}

// Called from LLVMFuzzerInitialize; `name` tells the folders of two fuzzers apart.
inline void make_settings_fuzz_folder(const std::string& name) {
    std::ostringstream& discarded = settings_fuzz_console();
    std::string in_memory = "/dev/shm/sorvena-fuzz-" + name + "-XXXXXX";
    std::string on_disk = "/tmp/sorvena-fuzz-" + name + "-XXXXXX";
    const char* dir = mkdtemp(in_memory.data());
    if (dir == nullptr)
        dir = mkdtemp(on_disk.data());
    if (dir == nullptr)
        std::abort();
    settings_fuzz_folder() = dir;
    std::cout.rdbuf(discarded.rdbuf());
    std::cerr.rdbuf(discarded.rdbuf());
}

// The input as the file `file_name` in the folder; returns its path.
inline std::string write_settings_fuzz_input(const std::string& file_name, const std::uint8_t* data,
                                             std::size_t size) {
    const std::string path = (settings_fuzz_folder() / file_name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}
