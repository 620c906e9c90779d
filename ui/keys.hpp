// The keys the program reacts to, as the core knows them: the window layer translates its own key
// codes into these at the edge, so nothing below it depends on the window library. Any thread.
#pragma once

#include <cstdint>

// Printable keys (letters, digits, space) keep their lower-case ASCII value, so Key{'z'} is the
// z key; the others take values above the ASCII range.
enum class Key : std::uint32_t {
    Unknown = 0,
    Backspace = 0x08,
    Tab = 0x09,
    Return = 0x0D,
    Escape = 0x1B,
    Space = 0x20,
    Up = 0x100,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    F1,
    F2,
    Delete,
    F3,
};

// The names the keyboard and the menu use.
inline constexpr Key KEY_ESCAPE = Key::Escape;
inline constexpr Key KEY_RETURN = Key::Return;
inline constexpr Key KEY_UP = Key::Up;
inline constexpr Key KEY_DOWN = Key::Down;
inline constexpr Key KEY_LEFT = Key::Left;
inline constexpr Key KEY_RIGHT = Key::Right;

// The key of a printable ASCII character (upper case folded to lower).
constexpr Key key_from_char(char c) {
    if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return static_cast<Key>(static_cast<unsigned char>(c));
}
