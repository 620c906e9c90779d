// The main window over SDL2, and the desktop's scale read from X11.
#include "platform/window.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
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

bool x11_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

constexpr Uint32 ANY_FULLSCREEN = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP;

} // namespace

bool window_manager_running() {
    if (!x11_driver())
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return true;
    // ICCCM: a window manager owns WM_S<screen> while it runs.
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
    const Atom atom = XInternAtom(display, selection.c_str(), False);
    const bool running = XGetSelectionOwner(display, atom) != None;
    XCloseDisplay(display);
    return running;
}

WindowSize real_window_size(SDL_Window* window) {
    WindowSize size{0, 0};
    SDL_GetWindowSize(window, &size.width, &size.height);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return size;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0 &&
        attributes.width > 0 && attributes.height > 0)
        size = WindowSize{attributes.width, attributes.height};
    return size;
}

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
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    int width = size.width;
    int height = size.height;
    SDL_Rect display{0, 0, 0, 0};
    if (settings.fullscreen && !window_manager_running() &&
        SDL_GetDisplayBounds(0, &display) == 0) {
        // Full screen with no manager to grant it: a window covering the display.
        x = display.x;
        y = display.y;
        width = display.w;
        height = display.h;
    } else if (settings.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    WindowPtr window(SDL_CreateWindow("Sorvena (SoundFont Ready)", x, y, width, height, flags));
    if (window != nullptr)
        SDL_SetWindowMinimumSize(window.get(), MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    return window;
}

bool set_window_fullscreen(SDL_Window* window, bool fullscreen, WindowSize windowed) {
    if (window_manager_running())
        return SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    // SDL asks the window manager for full screen; with none, nothing would change but SDL's
    // idea of the size, and the drawing would run off the window. The window is sized instead.
    if ((SDL_GetWindowFlags(window) & ANY_FULLSCREEN) != 0 &&
        SDL_SetWindowFullscreen(window, 0) != 0)
        return false;
    const int index = std::max(SDL_GetWindowDisplayIndex(window), 0);
    if (fullscreen) {
        SDL_Rect display{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(index, &display) != 0)
            return false;
        SDL_SetWindowPosition(window, display.x, display.y);
        SDL_SetWindowSize(window, display.w, display.h);
        return true;
    }
    SDL_SetWindowSize(window, windowed.width, windowed.height);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(index),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(index));
    return true;
}
