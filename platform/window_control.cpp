// F10, F11, the window's size and okno.json.
#include "platform/window_control.hpp"

#include "platform/window.hpp"
#include "ui/notices.hpp"
#include "ui/palette.hpp"

#include <iostream>

// Keeps two copies of the settings: settings_ follows keys and resizes at once, saved_ is what was
// last written, and save() writes only when they differ. A resize event changes memory alone, a
// successful F10 or F11 saves straight away, and saveOnExit() picks up what is left. Size tracking
// stops in full screen, so the windowed size survives it.
WindowControl::WindowControl(SDL_Window* window, SDL_Renderer* renderer, std::string settings_path,
                             WindowSettings settings)
    : window_(window), renderer_(renderer), path_(std::move(settings_path)), settings_(settings),
      saved_(settings) {
    set_active_palette(settings_.palette);
}

bool WindowControl::handleEvent(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // Only the windowed size is remembered; full screen is the screen's.
        takeWindowedSize();
        return false;
    }
    // Key repeats are passed over, or holding F11 would flip the mode back and forth.
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0)
        return false;
    switch (event.key.keysym.sym) {
    case SDLK_F11:
        toggleFullscreen();
        return true;
    case SDLK_F10:
        togglePalette();
        return true;
    default:
        return false;
    }
}

bool WindowControl::fullscreenNow() const {
    // Both are needed: without a window manager full screen is only a resized window, which SDL's
    // flags do not show.
    return settings_.fullscreen || (SDL_GetWindowFlags(window_) &
                                    (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void WindowControl::takeWindowedSize() {
    // The size the window has, not the one SDL was told or believes.
    if (fullscreenNow())
        return;
    const WindowSize size = real_window_size(window_);
    if (size.width > 0 && size.height > 0) {
        settings_.size = size;
        windowed_ = size;
    }
}

void WindowControl::toggleFullscreen() {
    const bool fullscreen = !settings_.fullscreen;
    // Must come before the switch, since afterwards the window has the display's size.
    if (fullscreen)
        takeWindowedSize();
    // Still 0 x 0 if no windowed size was ever taken, as after starting in full screen; the stored
    // size is used then, or else the layout's own.
    WindowSize windowed = windowed_;
    if (windowed.width <= 0 || windowed.height <= 0)
        windowed = settings_.size.value_or(WindowSize{LAYOUT_WIDTH, LAYOUT_HEIGHT});
    if (!set_window_fullscreen(window_, fullscreen, windowed)) {
        std::cerr << "[Okno] Nie udalo sie zmienic trybu pelnego ekranu: " << SDL_GetError()
                  << std::endl;
        return;
    }
    // Set only after success, so after a refusal the next F11 tries the same change again.
    settings_.fullscreen = fullscreen;
    std::cout << "[Okno] Pelny ekran: " << (fullscreen ? "wlaczony" : "wylaczony") << std::endl;
    save();
}

void WindowControl::togglePalette() {
    settings_.palette = settings_.palette == PaletteKind::Standard ? PaletteKind::ColourSafe
                                                                   : PaletteKind::Standard;
    set_active_palette(settings_.palette);
    const bool safe = settings_.palette == PaletteKind::ColourSafe;
    std::cout << "[Okno] Paleta: " << (safe ? COLOUR_SAFE_PALETTE_NAME : STANDARD_PALETTE_NAME)
              << std::endl;
    post_notice(NoticeKind::Success, safe ? "Paleta dla daltonistów włączona (F10: standardowa)"
                                          : "Paleta standardowa (F10: dla daltonistów)");
    save();
}

ViewPoint WindowControl::toLayout(int x, int y) const {
    // With a high-DPI drawable the output has more pixels than the window has coordinates.
    int window_w = 0;
    int window_h = 0;
    int output_w = 0;
    int output_h = 0;
    SDL_GetWindowSize(window_, &window_w, &window_h);
    if (SDL_GetRendererOutputSize(renderer_, &output_w, &output_h) != 0 || window_w <= 0 ||
        window_h <= 0) {
        // Falling back to the window's own size makes both scales 1.
        output_w = window_w;
        output_h = window_h;
    }
    // For a window 1170 wide with an output of 2340, sx is 2, so a click at x = 100 becomes output
    // pixel 200 before the layout mapping.
    const float sx = window_w > 0 ? static_cast<float>(output_w) / static_cast<float>(window_w) : 1;
    const float sy = window_h > 0 ? static_cast<float>(output_h) / static_cast<float>(window_h) : 1;
    return to_layout(fit_layout(output_w, output_h), static_cast<float>(x) * sx,
                     static_cast<float>(y) * sy);
}

void WindowControl::saveOnExit() {
    // A window never resized sends no size event; its size is still worth keeping.
    takeWindowedSize();
    save();
}

void WindowControl::save() {
    if (settings_ == saved_)
        return;
    // A failed write leaves saved_ behind, so the next save() tries again.
    if (save_window_settings(path_, settings_))
        saved_ = settings_;
}
