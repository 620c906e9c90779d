// The computer keyboard as a two-octave piano and the octave shift. Main thread only.
#pragma once

#include "ui/keys.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <utility>

// Key -> semitone offset above keyboard_base_note.
extern const std::array<std::pair<Key, int>, 24> KEYBOARD_MAP;

// Note of offset 0; moves in steps of 12 within 0..108.
extern int keyboard_base_note;
// Mapped computer keys held now.
extern std::set<Key> computer_keys_pressed;

inline constexpr int KEYBOARD_LOWEST_BASE = 0;
inline constexpr int KEYBOARD_HIGHEST_BASE = 108;

// The bases the octave arrows may reach: 0..108 unless narrowed. The practice mode narrows them
// to keep both octaves on the piano's keys; a base outside the new range moves into it, with the
// "Transpozycja: " line.
void set_keyboard_base_range(int lowest, int highest);

// 0 and the offset for a mapped key; -1 and offset untouched otherwise.
int get_note_offset_for_key(Key key, int& offset);

enum class KeyResult {
    Handled,  // played, released, moved the octave or ignored
    ShowMenu, // Escape: held keys released, the caller shows the menu
};

KeyResult handle_key_down(Key key, bool repeat);
// Releases the note the key's own key-down started, whatever the base is now.
void handle_key_up(Key key);
