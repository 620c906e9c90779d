// Computer-keyboard piano.
#include "app/keyboard.hpp"

#include "app/note_state.hpp"
#include "theory/theory.hpp"

#include <iostream>

const std::array<std::pair<std::uint32_t, int>, 24> KEYBOARD_MAP = {{
    {'z', 0},  {'x', 2},  {'c', 4},  {'v', 5},  {'b', 7},  {'n', 9},  {'m', 11}, {'s', 1},
    {'d', 3},  {'g', 6},  {'h', 8},  {'j', 10}, {'q', 12}, {'w', 14}, {'e', 16}, {'r', 17},
    {'t', 19}, {'y', 21}, {'u', 23}, {'2', 13}, {'3', 15}, {'5', 18}, {'6', 20}, {'7', 22},
}};

bool menu_active = true;
int keyboard_base_note = 60;
std::set<std::uint32_t> computer_keys_pressed;

int get_note_offset_for_key(unsigned key, int& offset) {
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

// Note of a mapped key at the current base, or -1 when it lies above the MIDI range.
int note_for_offset(int offset) {
    const int note = keyboard_base_note + offset;
    return note <= 127 ? note : -1;
}

// Releases the note a held key plays at the current base.
void release_key_note(std::uint32_t key) {
    int offset = 0;
    if (get_note_offset_for_key(key, offset) != 0)
        return;
    if (const int note = note_for_offset(offset); note >= 0)
        release_note(static_cast<std::uint8_t>(note));
}

} // namespace

KeyResult handle_key_down(std::uint32_t key, bool repeat) {
    if (key == KEY_ESCAPE) {
        for (std::uint32_t held : computer_keys_pressed)
            release_key_note(held);
        computer_keys_pressed.clear();
        return KeyResult::ShowMenu;
    }
    if (repeat)
        return KeyResult::Handled;
    if (key == KEY_LEFT) {
        keyboard_base_note = keyboard_base_note - 12 < 0 ? 0 : keyboard_base_note - 12;
        print_transposition();
        return KeyResult::Handled;
    }
    if (key == KEY_RIGHT) {
        keyboard_base_note = keyboard_base_note + 12 > 108 ? 108 : keyboard_base_note + 12;
        print_transposition();
        return KeyResult::Handled;
    }
    int offset = 0;
    if (get_note_offset_for_key(key, offset) != 0 || computer_keys_pressed.count(key) != 0)
        return KeyResult::Handled;
    computer_keys_pressed.insert(key);
    // A key whose note lies above 127 is still held, so its key-up stays paired.
    if (const int note = note_for_offset(offset); note >= 0)
        press_note(static_cast<std::uint8_t>(note), 100);
    return KeyResult::Handled;
}

void handle_key_up(std::uint32_t key) {
    // Only mapped keys are ever held.
    if (computer_keys_pressed.erase(key) != 0)
        release_key_note(key);
}
