// The window's own keys and state: F11 full screen, F10 the colour-blind-safe palette, the size
// the user gives it, kept in okno.json; and clicks mapped from the window to the layout. Works the
// same on every screen (menu, main screen, practice mode). Main thread only.
#pragma once

#include "files/window_settings.hpp"
#include "ui/view_transform.hpp"

#include <SDL.h>

#include <string>

class WindowControl {
public:
    // `settings` as the window was created with; the palette is made the active one.
    WindowControl(SDL_Window* window, SDL_Renderer* renderer, std::string settings_path,
                  WindowSettings settings);

    // True when the event was the window's own (F10, F11) and nothing else should see it.
    bool handleEvent(const SDL_Event& event);

    // A mouse position in window coordinates, in the layout's (outside it in the bars).
    ViewPoint toLayout(int x, int y) const;

    // At exit: takes the window's size as it is (when not full screen), then saves.
    void saveOnExit();

private:
    // Writes okno.json when anything changed since it was last written.
    void save();
    void toggleFullscreen();
    void togglePalette();

    // The size the window really has, outside full screen, as the windowed size to keep.
    void takeWindowedSize();
    bool fullscreenNow() const;

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    std::string path_;
    WindowSettings settings_;
    WindowSettings saved_;
    // The windowed size to go back to from full screen.
    WindowSize windowed_{0, 0};
};
