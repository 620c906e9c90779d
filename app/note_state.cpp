// Shared note state: the computer keyboard's entry points and the frame's snapshot.
#include "app/note_state.hpp"

#include "audio/soundfont.hpp"
#include "recorder/recorder.hpp"
#include "theory/theory.hpp"

std::mutex notes_mutex;
std::set<int> current_notes;
// Starts true so that the first snapshot builds both lines even if no key was touched.
bool text_needs_update = true;
std::string global_notes_string;
std::string global_chord_name = "Brak wcisnietych klawiszy";

// The set, the synthesizer and the recorder change under one hold of the lock, so other threads
// taking it see all three steps or none. Inserting a note already present leaves the set as it
// was.
void press_note(std::uint8_t note, std::uint8_t velocity) {
    std::lock_guard lock(notes_mutex);
    current_notes.insert(note);
    // A second source on the same note still sends its own note-on.
    if (IsGlobalSynthLoaded())
        global_synth->noteOn(note, velocity);
    record_live_note(note, velocity, true);
    text_needs_update = true;
}

void release_note(std::uint8_t note) {
    std::lock_guard lock(notes_mutex);
    current_notes.erase(note);
    // The check and the call share the lock that guards the synthesizer's lifetime, so it cannot
    // be unloaded between them.
    if (IsGlobalSynthLoaded())
        global_synth->noteOff(note);
    record_live_note(note, 0, false);
    text_needs_update = true;
}

NoteSnapshot take_note_snapshot() {
    NoteSnapshot snapshot;
    {
        std::lock_guard lock(notes_mutex);
        snapshot.notes = current_notes;
        snapshot.rebuilt = text_needs_update;
        // Cleared in the same hold as the copy: a note that changes right afterwards sets the flag
        // again and is picked up by the next snapshot.
        text_needs_update = false;
    }
    if (snapshot.rebuilt) {
        global_chord_name = identify_chord(snapshot.notes);
        global_notes_string.clear();
        // The set iterates upwards, so names run from the lowest note, each followed by a space:
        // 60 and 64 give "C4 E4 ".
        for (int note : snapshot.notes)
            global_notes_string += get_note_name(note) + " ";
    }
    return snapshot;
}

std::string chord_line() {
    return "AKORD: " + global_chord_name;
}
std::string notes_line() {
    return "NUTY: " + global_notes_string;
}
