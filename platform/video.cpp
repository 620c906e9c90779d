// Font lookup over SDL2_ttf.
#include "platform/video.hpp"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <iostream>
#include <signal.h>
#include <sstream>
#include <system_error>
#include <utility>

namespace {

// Helps the program start and stop around SDL: it judges the video driver, hints at a renderer,
// finds font files, and gives a closed terminal or a lost X connection a way to end the program. A
// hangup is passed on as SIGTERM, while a lost display runs one registered callback and exits on
// the spot. That callback pointer is the only state kept between calls.
constexpr const char* FONT_FILE = "LiberationMono-Regular.ttf";

void (*keep_on_display_lost)() = nullptr;

// Xlib's IO error handler: must not return. Display* is only passed along.
int display_lost(void* /*display*/) {
    std::cerr << "Utracono polaczenie z ekranem X: zachowuje ustawienia i nagranie przed wyjsciem."
              << std::endl;
    // The pointer is cleared before the call, so should the callback lead back into this handler,
    // it is skipped and the program goes on to exit.
    if (void (*keep)() = std::exchange(keep_on_display_lost, nullptr))
        keep();
    std::exit(1);
}

void hangup(int) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // SDL's own SIGTERM handler turns it into a quit event.
    std::raise(SIGTERM);
}

} // namespace

bool video_driver_usable(const char* driver, const char* chosen) {
    if (driver == nullptr)
        return false;
    if (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0)
        return true;
    if (chosen == nullptr)
        return false;
    // Whole names are compared, ignoring case: with "x11,Dummy" the driver "dummy" matches the
    // second piece and is accepted.
    std::istringstream list(chosen);
    for (std::string name; std::getline(list, name, ',');)
        if (SDL_strcasecmp(name.c_str(), driver) == 0)
            return true;
    return false;
}

std::string unusable_video_driver_line(const char* driver, const char* x_display) {
    return std::string("Nie mozna otworzyc okna: ekran ") +
           (x_display != nullptr ? std::string("DISPLAY=") + x_display : "X") +
           " nie odpowiada, a sterownik \"" + (driver != nullptr ? driver : "") +
           "\" niczego nie pokazuje (wybierz go w SDL_VIDEODRIVER, jesli o to chodzi).";
}

void quit_on_hangup() {
    struct sigaction action {};
    action.sa_handler = hangup;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGHUP, &action, nullptr);
}

void on_display_lost(void (*keep)()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "x11") != 0)
        return;
    // SDL loads Xlib itself; only a library already loaded is looked at, and it stays loaded.
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr)
        return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    const auto set = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
    if (set == nullptr)
        return;
    // Stored before the handler is installed, so the handler cannot run without it.
    keep_on_display_lost = keep;
    set(&display_lost);
}

bool has_render_node(const std::string& dri_folder) {
    // With an error code a missing folder gives an empty range instead of an exception, and the
    // answer is false.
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
    // absolute() writes to the same error, so the check below judges whichever lookup ran last.
    // With a null argv0 the first error stands and no path beside the executable is added.
    if (error && argv0 != nullptr)
        exe = std::filesystem::absolute(argv0, error);
    if (!error && !exe.empty())
        paths.push_back((exe.parent_path() / "ttf" / FONT_FILE).string());
    paths.push_back(std::string("/usr/share/fonts/truetype/liberation/") + FONT_FILE);
    return paths;
}

FontPtr open_program_font(const std::vector<std::string>& paths, int points) {
    // Opening is itself the test: a path that fails just leads to the next one, so the order of
    // the list decides.
    for (const std::string& path : paths) {
        if (TTF_Font* font = TTF_OpenFont(path.c_str(), points))
            return FontPtr(font);
    }
    return nullptr;
}

std::string music_font_path() {
    const char* path = "/usr/share/fonts/truetype/euterpe/Euterpe.ttf";
    std::error_code error;
    // The error code overload makes a missing file count as false rather than throw.
    return std::filesystem::is_regular_file(path, error) ? path : "";
}
