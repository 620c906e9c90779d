// The main screen: four text lines and the four-octave piano, drawn whole every frame.
#pragma once

#include "platform/text.hpp"

#include <cstdint>
#include <memory>
#include <vector>

struct MainScreenTexts {
    Text& chord;
    Text& notes;
    Text& keyboard;
    Text& status;
};

// Draws one frame of the main screen at `now` (milliseconds); does not present it.
void draw_main_screen(SDL_Renderer* renderer, MainScreenTexts& texts, std::uint64_t now);

// The captions of top_buttons, one Text per button in button_font and white, made at start-up
// and gone at shutdown; each button's `text` points at its caption while this object lives.
// Without a font no caption is made and the buttons draw without one.
class ButtonCaptions {
public:
    ButtonCaptions(SDL_Renderer* renderer, TTF_Font* font);
    ~ButtonCaptions();
    ButtonCaptions(const ButtonCaptions&) = delete;
    ButtonCaptions& operator=(const ButtonCaptions&) = delete;

private:
    std::vector<std::unique_ptr<Text>> captions_;
};
