// The window's own settings file, okno.json beside config.json: the size of the window, whether it
// is full screen and the palette. Written whole on each change. Main thread.
#pragma once

#include "ui/palette.hpp"

#include <optional>
#include <string>

struct WindowSize {
    int width, height;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowSettings {
    std::optional<WindowSize> size; // the windowed size last used; none before the first run
    bool fullscreen = false;
    PaletteKind palette = PaletteKind::Standard;
    friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// The names of the palettes in the file.
inline constexpr const char* STANDARD_PALETTE_NAME = "standardowa";
inline constexpr const char* COLOUR_SAFE_PALETTE_NAME = "dla_daltonistow";

// Sizes outside these are not restored (a file edited by hand, a screen since replaced).
inline constexpr int MIN_WINDOW_WIDTH = 292;
inline constexpr int MIN_WINDOW_HEIGHT = 120;
inline constexpr int MAX_WINDOW_SIDE = 16384;

// ~/.config/sorvena/okno.json, or ./sorvena_okno.json without a home.
std::string default_window_settings_path();

// A missing file gives the defaults; a key that is missing, of the wrong type or out of range
// takes its default; a file that is not a JSON object gives one console line and the defaults.
WindowSettings load_window_settings(const std::string& path);
// False (with one console line) when the file could not be written; the old one is then intact.
bool save_window_settings(const std::string& path, const WindowSettings& settings);

// The desktop's scale factor from what it tells programs: GDK_SCALE (an integer), else
// QT_SCALE_FACTOR, else the X resource Xft.dpi over 96. Each is read only when it parses and is
// positive; the result is kept within 1 to 4 and rounded to a quarter. Null for an absent value.
float desktop_scale(const char* gdk_scale, const char* qt_scale_factor, const char* xft_dpi);

// The size the window opens at: the remembered size, else the layout at the desktop's scale;
// either one shrunk, keeping its proportions, to fit `usable` (the screen less its panels) when
// that is known (width and height above 0).
WindowSize initial_window_size(const WindowSettings& settings, float scale, WindowSize usable);
