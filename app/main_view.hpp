// The main screen as a draw list: the button bar, the four text lines and the four-octave piano,
// with their exact geometry and colours. Pure; the main thread builds it every frame.
#pragma once

#include "ui/draw_list.hpp"
#include "ui/palette.hpp"

#include <set>
#include <string>

inline constexpr DrawColor MAIN_BACKGROUND = PALETTE_BACKGROUND;

// The lowest and highest notes of the drawn piano.
inline constexpr int PIANO_LOWEST_NOTE = 48;
inline constexpr int PIANO_HIGHEST_NOTE = 95;

// The captions of top_buttons in the button font, each over its fill, with a white frame round
// the buttons whose mode is active in `recorder_state`.
void add_top_buttons(DrawList& list, int recorder_state, bool practice_open = false);

// White keys first, then black keys over them. `lit` (green) wins over `hint`, the keys the
// practice mode suggests.
void add_piano(DrawList& list, const std::set<int>& lit, const std::set<int>& hint = {});

// "Klawiatura komputera: C4 (strzalki <- -> zmieniają oktawe)".
std::string keyboard_line(int base_note);

struct MainScreenLines {
    std::string chord;    // "AKORD: ..."
    std::string notes;    // "NUTY: ..."
    std::string keyboard; // keyboard_line
    std::string status;   // the recorder's status line
};

// The four lines in their places and colours.
void add_main_lines(DrawList& list, const MainScreenLines& lines);

// Beside a chord line that names no chord ("AKORD: Nieznany akord ..."), after its end in the
// small font: what the notes read as with the wider vocabulary ("czyli C13", "czyli Dm11 =
// Fmaj13/D"), cut to end before the staff's brace. Nothing for any other line, so the screen of
// every chord the line names is as it was.
void add_wider_chord_line(DrawList& list, const std::string& chord_line,
                          const std::set<int>& notes);
