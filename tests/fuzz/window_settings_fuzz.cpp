// The window settings loader on any okno.json: it never crashes, a size it keeps is one the
// window may take, and what it keeps saves as a file that loads back the same.
#include "files/window_settings.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path folder;
std::ostringstream discarded; // the loader's console lines

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where the machine has it: every save syncs, and a disk's sync is the run's
    // whole cost.
    char in_memory[] = "/dev/shm/sorvena-fuzz-window-XXXXXX";
    char on_disk[] = "/tmp/sorvena-fuzz-window-XXXXXX";
    const char* dir = mkdtemp(in_memory);
    if (dir == nullptr)
        dir = mkdtemp(on_disk);
    if (dir == nullptr)
        std::abort();
    folder = dir;
    std::cout.rdbuf(discarded.rdbuf());
    std::cerr.rdbuf(discarded.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (folder / "okno.json").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const WindowSettings loaded = load_window_settings(path);
    if (loaded.size &&
        (loaded.size->width < MIN_WINDOW_WIDTH || loaded.size->height < MIN_WINDOW_HEIGHT ||
         loaded.size->width > MAX_WINDOW_SIDE || loaded.size->height > MAX_WINDOW_SIDE))
        std::abort();
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "okno.json")
            fs::remove(entry.path());
    if (!save_window_settings(path, loaded) || load_window_settings(path) != loaded)
        std::abort();
    // Nothing else is left beside it: a loaded file is never kept aside.
    if (std::distance(fs::directory_iterator(folder), fs::directory_iterator()) != 1)
        std::abort();
    discarded.str({});
    return 0;
}
