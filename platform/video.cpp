// Font lookup over SDL2_ttf.
#include "platform/video.hpp"

#include <filesystem>
#include <system_error>

namespace {
constexpr const char* FONT_FILE = "LiberationMono-Regular.ttf";
}

bool has_render_node(const std::string& dri_folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dri_folder, error))
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    return false;
}

void choose_renderer_for_machine() {
    if (has_render_node())
        return;
    // Default priority: an environment variable of the same name still decides.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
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

std::string music_font_path() {
    const char* path = "/usr/share/fonts/truetype/euterpe/Euterpe.ttf";
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path : "";
}
