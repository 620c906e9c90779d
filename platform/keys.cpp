// SDL key codes to the core's keys.
#include "platform/keys.hpp"

Key key_from_sdl(SDL_Keycode code) {
    switch (code) {
    case SDLK_BACKSPACE:
        return Key::Backspace;
    case SDLK_TAB:
        return Key::Tab;
    // The keypad's Enter is left out: the menu has always answered the main Enter only.
    case SDLK_RETURN:
        return Key::Return;
    case SDLK_ESCAPE:
        return Key::Escape;
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_PAGEUP:
        return Key::PageUp;
    case SDLK_PAGEDOWN:
        return Key::PageDown;
    case SDLK_HOME:
        return Key::Home;
    case SDLK_END:
        return Key::End;
    case SDLK_F1:
        return Key::F1;
    case SDLK_F2:
        return Key::F2;
    case SDLK_DELETE:
        return Key::Delete;
    case SDLK_F3:
        return Key::F3;
    // The song screen's loop ends.
    case SDLK_LEFTBRACKET:
    case SDLK_RIGHTBRACKET:
        return static_cast<Key>(code);
    default:
        break;
    }
    // SDL's key codes of printable keys are their ASCII characters.
    if ((code >= SDLK_a && code <= SDLK_z) || (code >= SDLK_0 && code <= SDLK_9))
        return static_cast<Key>(code);
    return Key::Unknown;
}
