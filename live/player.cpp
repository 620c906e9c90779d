// The recorder's buttons and the player.
#include "live/player.hpp"

#include "audio/soundfont.hpp"
#include "live/note_state.hpp"

#include <mutex>
#include <set>

namespace {

void stop() {
    NoteSet sounding; // a bitset: nothing is allocated while the lock is held
    {
        NotesLock lock(notes_mutex);
        close_recording_locked(current_notes);
        sounding = current_notes;
    }
    // What JACK's thread sounds for the MIDI keyboard stops too; forget_held_notes_locked
    // forgets it below.
    for (int note : midi_sounding_notes())
        sounding.insert(note);
    // Only the main thread creates and deletes global_synth, so it may use the pointer unlocked.
    if (IsGlobalSynthLoaded()) {
        for (int note : sounding)
            global_synth->noteOffEverywhere(note);
    }
    NotesLock lock(notes_mutex);
    current_notes.clear();
    forget_held_notes_locked();
    text_needs_update = true;
    end_recorder_locked();
}

} // namespace

void run_recorder_action(RecorderAction action) {
    if (action == RecorderAction::Stop) {
        stop();
        return;
    }
    if (action == RecorderAction::Record || action == RecorderAction::StepRecord ||
        (action == RecorderAction::Pause && current_state.load() == RECORDING_PAUSED))
        make_recording_room();
    // Checked and changed under one lock, so a MIDI note cannot pause the player in between.
    NotesLock lock(notes_mutex);
    const int state = current_state.load();
    switch (action) {
    case RecorderAction::Play:
    case RecorderAction::Loop: {
        const int mode = action == RecorderAction::Play ? PLAYING : PLAYING_LOOP;
        if (state == IDLE)
            start_playback_locked(mode);
        else if (state == PLAYBACK_PAUSED)
            resume_playback_locked(mode);
        break;
    }
    case RecorderAction::Record:
        if (state == IDLE)
            start_recording_locked();
        break;
    case RecorderAction::StepRecord:
        if (state == IDLE)
            start_step_recording_locked();
        else if (state == STEP_RECORDING)
            current_state.store(IDLE); // notes held now get no note-off in the recording
        break;
    case RecorderAction::Pause:
        if (state == PLAYING || state == PLAYING_LOOP || state == PLAYBACK_PAUSED)
            toggle_playback_pause_locked();
        else if (state == RECORDING)
            pause_recording_locked();
        else if (state == RECORDING_PAUSED)
            resume_recording_locked();
        break;
    case RecorderAction::Stop:
        break;
    }
}

void playback_tick() {
    NotesLock lock(notes_mutex);
    // A MIDI note may have paused the player since the main loop looked at the state.
    const int state = current_state.load();
    if (state != PLAYING && state != PLAYING_LOOP)
        return;
    const std::uint32_t elapsed = playback_elapsed_ms();
    while (playback_index < recorded_sequence.size() &&
           recorded_sequence[playback_index].time_ms <= elapsed) {
        const RecordedNote& event = recorded_sequence[playback_index];
        if (event.is_note_on)
            note_on_locked(NoteSource::Player, event.note, event.velocity);
        else
            note_off_locked(NoteSource::Player, event.note, event.velocity);
        ++playback_index;
    }
    // A file loaded during playback may leave the cursor beyond a shorter sequence.
    if (playback_index >= recorded_sequence.size()) {
        if (state == PLAYING_LOOP && !recorded_sequence.empty()) {
            start_playback_locked(PLAYING_LOOP);
        } else {
            // A recording cut short may end with notes still on: none may hang after the end.
            release_source_notes_locked(NoteSource::Player);
            current_state.store(IDLE);
        }
    }
}
