// SDL's key codes as the core sees them.
#include "platform/keys.hpp"

#include <gtest/gtest.h>

// Runs a table of SDL key codes through key_from_sdl and compares each result with the expected
// Key, printing SDL's own name for the key on a mismatch. Some rows must give Key::Unknown: keypad
// Enter is not folded into Return, and F13 and the comma map to nothing.
TEST(PlatformKeys, SdlCodesBecomeTheCoreKeys) {
    struct Case {
        SDL_Keycode sdl;
        Key key;
    };
    const Case cases[] = {
        {SDLK_z, key_from_char('z')},
        {SDLK_7, key_from_char('7')},
        {SDLK_RETURN, Key::Return},
        {SDLK_KP_ENTER, Key::Unknown},
        {SDLK_ESCAPE, Key::Escape},
        {SDLK_LEFT, Key::Left},
        {SDLK_RIGHT, Key::Right},
        {SDLK_UP, Key::Up},
        {SDLK_DOWN, Key::Down},
        {SDLK_PAGEUP, Key::PageUp},
        {SDLK_PAGEDOWN, Key::PageDown},
        {SDLK_HOME, Key::Home},
        {SDLK_END, Key::End},
        {SDLK_F2, Key::F2},
        {SDLK_F13, Key::Unknown},
        {SDLK_COMMA, Key::Unknown},
        {SDLK_F3, Key::F3},
        {SDLK_LEFTBRACKET, key_from_char('[')},
        {SDLK_RIGHTBRACKET, key_from_char(']')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_from_sdl(c.sdl), c.key) << SDL_GetKeyName(c.sdl);
}
