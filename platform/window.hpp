// The program's window: created resizable and high-DPI aware at the size it had last time (or the
// layout at the desktop's scale), full screen on F11. Main thread only.
#pragma once

#include "files/window_settings.hpp"
#include "platform/video.hpp"

// The desktop's scale factor (desktop_scale over the environment and, on X11, the Xft.dpi
// resource); 1 where it says none. After SDL_Init.
float read_desktop_scale();

// The window titled as always, at initial_window_size on the first display, full screen when the
// settings say so. Null on failure (SDL_GetError says why).
WindowPtr create_main_window(const WindowSettings& settings, float desktop_scale);

// Whether a window manager runs: on X11 one owns the screen's WM_S selection; elsewhere the
// desktop always has one. After SDL_Init.
bool window_manager_running();

// The window's size as the display server has it. On X11 the X window's own: without a window
// manager SDL's full screen changes only SDL's idea of the size, not the window.
WindowSize real_window_size(SDL_Window* window);

// Full screen at the desktop's resolution, or back to the window at `windowed`. Without a window
// manager the window itself is moved and sized to cover its display (X does that at once when no
// manager stands between). False when SDL refused.
bool set_window_fullscreen(SDL_Window* window, bool fullscreen, WindowSize windowed);
