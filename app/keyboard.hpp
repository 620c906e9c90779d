// The computer keyboard as a two-octave piano and the octave shift. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>

// SDL keycodes used here; the values are SDL's own.
inline constexpr std::uint32_t KEY_ESCAPE = 0x1B;
inline constexpr std::uint32_t KEY_RIGHT = 0x4000004F;
inline constexpr std::uint32_t KEY_LEFT = 0x40000050;

// Keycode -> semitone offset above keyboard_base_note.
extern const std::array<std::pair<std::uint32_t, int>, 24> KEYBOARD_MAP;

// The screen shown: the start-up menu or the main screen.
extern bool menu_active;
// Note of offset 0; moves in steps of 12 within 0..108.
extern int keyboard_base_note;
// Mapped computer keys held now.
extern std::set<std::uint32_t> computer_keys_pressed;

// 0 and the offset for a mapped key; -1 and offset untouched otherwise.
int get_note_offset_for_key(unsigned key, int& offset);

enum class KeyResult {
    Handled,  // played, released, moved the octave or ignored
    ShowMenu, // Escape: held keys released, the caller shows the menu
};

KeyResult handle_key_down(std::uint32_t key, bool repeat);
void handle_key_up(std::uint32_t key);
