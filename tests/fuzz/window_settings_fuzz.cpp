// The window settings loader on any okno.json: it never crashes, a size it keeps is one the
// window may take, and what it keeps saves as a file that loads back the same.
#include "files/window_settings.hpp"

#include "tests/fuzz/settings_fuzz_folder.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& folder = settings_fuzz_folder();

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    make_settings_fuzz_folder("window");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = write_settings_fuzz_input("okno.json", data, size);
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
    settings_fuzz_console().str({});
    return 0;
}
