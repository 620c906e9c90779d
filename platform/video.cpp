// Font lookup over SDL2_ttf.
#include "platform/video.hpp"

#include <filesystem>
#include <system_error>

namespace {
constexpr const char* FONT_FILE = "LiberationMono-Regular.ttf";
}

std::vector<std::string> font_search_paths(const char* argv0) {
    std::vector<std::string> paths = {std::string("/opt/korvel/sorvena/ttf/") + FONT_FILE,
                                      std::string("./ttf/") + FONT_FILE};
    // /proc/self/exe finds the binary whatever the working directory and argv[0] say.
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error && argv0 != nullptr)
        exe = std::filesystem::absolute(argv0, error);
    if (!error && !exe.empty())
        paths.push_back((exe.parent_path() / "ttf" / FONT_FILE).string());
    paths.push_back(std::string("/usr/share/fonts/truetype/liberation/") + FONT_FILE);
    return paths;
}

FontPtr open_program_font(const std::vector<std::string>& paths, int points) {
    for (const std::string& path : paths) {
        if (TTF_Font* font = TTF_OpenFont(path.c_str(), points))
            return FontPtr(font);
    }
    return nullptr;
}
