// The main screen of the program: its draw list built from the note state, the recorder and the
// keyboard's octave every frame. Main thread only.
#pragma once

#include "theory/harmony.hpp"
#include "theory/note_set.hpp"
#include "ui/draw_list.hpp"

#include <cstdint>
#include <optional>
#include <set>

// The whole frame at `now` (milliseconds): background, buttons, lines, piano. Takes the frame's
// note snapshot, so the chord and note lines follow the notes. `hint` lights keys for the
// practice mode.
void build_main_screen(DrawList& list, std::uint64_t now);

// The key the main screen's staff writes its notes in (app/staff_view.hpp), nothing for the
// program's sharps; main thread only.
void set_staff_key(const std::optional<MusicalKey>& key);

class PracticeMode;

// The practice mode's frame: the button bar, the mode's own lines in the text area, and the
// piano with the learner's keys lit and the target's keys in the hint colour.
void build_practice_screen(DrawList& list, const PracticeMode& practice, std::uint64_t now);

// The practice mode opened and closed from the main screen (F2 or its button). Opening stops a
// playback, whose notes would light keys the learner did not play; a recording goes on.
void open_practice(PracticeMode& practice);
// What opening a screen that listens to the keys does first: a playback stopped, the frame's
// note events kept for it, and the keys held now returned (they belong to no answer).
NoteSet start_listening_to_the_keys();
void close_practice(PracticeMode& practice);
// Once a frame while it is open: hands it every key pressed and released since the last frame.
void feed_practice(PracticeMode& practice);
// Hands `to` (the practice mode or the song screen) every key pressed and released since the
// last frame, each with its keyboard and its age in milliseconds.
template <class Listener> void feed_live_notes(Listener& to);
