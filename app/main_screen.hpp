// The main screen: four text lines and the four-octave piano, drawn whole every frame.
#pragma once

#include "platform/text.hpp"

#include <cstdint>

struct MainScreenTexts {
    Text& chord;
    Text& notes;
    Text& keyboard;
    Text& status;
};

// Draws one frame of the main screen at `now` (milliseconds); does not present it.
void draw_main_screen(SDL_Renderer* renderer, MainScreenTexts& texts, std::uint64_t now);
