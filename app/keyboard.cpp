// Computer-keyboard piano.
#include "app/keyboard.hpp"

#include "live/note_state.hpp"
#include "theory/theory.hpp"

#include <algorithm>
#include <iostream>
#include <map>

namespace {
constexpr std::pair<Key, int> map_entry(char c, int offset) {
    return {key_from_char(c), offset};
}
} // namespace

const std::array<std::pair<Key, int>, 24> KEYBOARD_MAP = {{
    map_entry('z', 0),  map_entry('x', 2),  map_entry('c', 4),  map_entry('v', 5),
    map_entry('b', 7),  map_entry('n', 9),  map_entry('m', 11), map_entry('s', 1),
    map_entry('d', 3),  map_entry('g', 6),  map_entry('h', 8),  map_entry('j', 10),
    map_entry('q', 12), map_entry('w', 14), map_entry('e', 16), map_entry('r', 17),
    map_entry('t', 19), map_entry('y', 21), map_entry('u', 23), map_entry('2', 13),
    map_entry('3', 15), map_entry('5', 18), map_entry('6', 20), map_entry('7', 22),
}};

int keyboard_base_note = 60;
std::set<Key> computer_keys_pressed;

int get_note_offset_for_key(Key key, int& offset) {
    for (const auto& [code, value] : KEYBOARD_MAP) {
        if (code == key) {
            offset = value;
            return 0;
        }
    }
    return -1;
}

namespace {

void print_transposition() {
    std::cout << "Transpozycja: " << get_note_name(keyboard_base_note) << std::endl;
}

int lowest_base = KEYBOARD_LOWEST_BASE;
int highest_base = KEYBOARD_HIGHEST_BASE;

// Note of a mapped key at the current base, or -1 when it lies above the MIDI range.
int note_for_offset(int offset) {
    const int note = keyboard_base_note + offset;
    return note <= 127 ? note : -1;
}

// The note each held key started (-1 above the MIDI range), so its key-up releases that note
// even after the octave moved: a release at the new base would leave the first note hanging.
std::map<Key, int> started_notes;

void release_key_note(Key key) {
    const auto it = started_notes.find(key);
    if (it == started_notes.end())
        return;
    const int note = it->second;
    started_notes.erase(it);
    if (note >= 0)
        release_note(static_cast<std::uint8_t>(note));
}

} // namespace

void set_keyboard_base_range(int lowest, int highest) {
    lowest_base = lowest;
    highest_base = highest;
    const int kept = std::clamp(keyboard_base_note, lowest, highest);
    if (kept == keyboard_base_note)
        return;
    keyboard_base_note = kept;
    print_transposition();
}

KeyResult handle_key_down(Key key, bool repeat) {
    if (key == KEY_ESCAPE) {
        for (Key held : computer_keys_pressed)
            release_key_note(held);
        computer_keys_pressed.clear();
        return KeyResult::ShowMenu;
    }
    if (repeat)
        return KeyResult::Handled;
    if (key == KEY_LEFT) {
        keyboard_base_note = std::max(keyboard_base_note - 12, lowest_base);
        print_transposition();
        return KeyResult::Handled;
    }
    if (key == KEY_RIGHT) {
        keyboard_base_note = std::min(keyboard_base_note + 12, highest_base);
        print_transposition();
        return KeyResult::Handled;
    }
    int offset = 0;
    if (get_note_offset_for_key(key, offset) != 0 || computer_keys_pressed.count(key) != 0)
        return KeyResult::Handled;
    computer_keys_pressed.insert(key);
    // A key whose note lies above 127 is still held, so its key-up stays paired.
    const int note = note_for_offset(offset);
    started_notes[key] = note;
    if (note >= 0)
        press_note(static_cast<std::uint8_t>(note), 100);
    return KeyResult::Handled;
}

void handle_key_up(Key key) {
    // Only mapped keys are ever held.
    if (computer_keys_pressed.erase(key) != 0)
        release_key_note(key);
}
