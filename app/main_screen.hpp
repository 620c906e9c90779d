// The main screen of the program: its draw list built from the note state, the recorder and the
// keyboard's octave every frame. Main thread only.
#pragma once

#include "app/draw_list.hpp"

#include <cstdint>
#include <set>

// The whole frame at `now` (milliseconds): background, buttons, lines, piano. Takes the frame's
// note snapshot, so the chord and note lines follow the notes. `hint` lights keys for the
// practice mode.
void build_main_screen(DrawList& list, std::uint64_t now, const std::set<int>& hint = {});
