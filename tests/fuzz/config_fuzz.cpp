// The configuration loader on any file: it never crashes, and what it keeps is saved as a file
// that loads back to the same settings.
#include "menu/menu.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>

namespace {

std::string config_path;
std::ostringstream discarded; // the loader's console lines

auto settings(const ApplicationMenu& menu) {
    return std::tuple(menu.use_sinusoid.load(), menu.loaded_midi_port, menu.loaded_sf2_file,
                      menu.loaded_instrument_index, menu.selected_instrument_index,
                      menu.selected_index);
}

ApplicationMenu fresh_menu() {
    return ApplicationMenu(MidiPortAccess{}, nullptr, {});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private HOME, so the loader reads and writes only the fuzzer's file.
    char home[] = "/tmp/sorvena-fuzz-config-XXXXXX";
    if (mkdtemp(home) == nullptr)
        std::abort();
    setenv("HOME", home, 1);
    config_path = fresh_menu().configPath();
    std::cout.rdbuf(discarded.rdbuf());
    std::cerr.rdbuf(discarded.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(config_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ApplicationMenu loaded = fresh_menu();
    loaded.loadConfiguration();
    if (loaded.selected_index < 0)
        std::abort();
    // An unreadable file is copied aside before it is written over; the copies would pile up.
    const std::filesystem::path folder = std::filesystem::path(config_path).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("config.json.nieczytelny-"))
            std::filesystem::remove(entry.path());
    loaded.saveConfiguration();
    ApplicationMenu reloaded = fresh_menu();
    reloaded.loadConfiguration();
    if (settings(reloaded) != settings(loaded))
        std::abort();
    discarded.str({});
    return 0;
}
