// The main window over SDL2, and the desktop's scale read from X11.
#include "platform/window.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Xft.dpi is what GNOME, KDE and Xfce set for their scale on X11; SDL2 reads only the screen's
// physical size, which says nothing of the user's choice.
std::string xft_dpi() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0)
        return {};
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    std::string dpi;
    if (const char* value = XGetDefault(display, "Xft", "dpi"))
        dpi = value;
    XCloseDisplay(display);
    return dpi;
}

} // namespace

float read_desktop_scale() {
    const std::string dpi = xft_dpi();
    return desktop_scale(std::getenv("GDK_SCALE"), std::getenv("QT_SCALE_FACTOR"),
                         dpi.empty() ? nullptr : dpi.c_str());
}

WindowPtr create_main_window(const WindowSettings& settings, float desktop_scale) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = {0, 0, 0, 0};
    const WindowSize size = initial_window_size(settings, desktop_scale, {usable.w, usable.h});
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    WindowPtr window(SDL_CreateWindow("Sorvena (SoundFont Ready)", SDL_WINDOWPOS_UNDEFINED,
                                      SDL_WINDOWPOS_UNDEFINED, size.width, size.height, flags));
    if (window != nullptr)
        SDL_SetWindowMinimumSize(window.get(), MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    return window;
}

bool set_window_fullscreen(SDL_Window* window, bool fullscreen) {
    return SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}
