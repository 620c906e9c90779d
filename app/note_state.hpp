// The one set of sounding notes shared by every source (computer keys, MIDI input, player) and
// every consumer (main screen, chord line, sine generator), and the lock that guards it.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

// Guards current_notes, text_needs_update, recorded_sequence and the recorder's state, the
// lifetime of global_synth and the setting of global_menu_ptr. Lock order: notes_mutex first,
// then the synthesizer's own mutex. Nothing else is waited for while it is held.
extern std::mutex notes_mutex;

// Guarded by notes_mutex; written by the main, MIDI and dialog threads, read by the audio thread.
extern std::set<int> current_notes;

// Guarded by notes_mutex; set by every change of current_notes, cleared by the frame snapshot.
extern bool text_needs_update;

// Main thread only; rebuilt by take_note_snapshot.
extern std::string global_notes_string;
extern std::string global_chord_name;

// Computer-keyboard note-on and note-off. Take notes_mutex; main thread.
void press_note(std::uint8_t note, std::uint8_t velocity);
void release_note(std::uint8_t note);

struct NoteSnapshot {
    std::set<int> notes; // what sounds now; lights the piano keys this frame
    bool rebuilt;        // the chord and note lines changed and must be set again
};

// Copies the note set and takes the change flag under notes_mutex; when the flag was set,
// rebuilds global_chord_name and global_notes_string outside the lock. Main thread.
NoteSnapshot take_note_snapshot();

// The two lines as the main screen shows them.
std::string chord_line();
std::string notes_line();
