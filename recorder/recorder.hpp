// The recording in memory and the recorder/player state. Changes happen under notes_mutex on
// the main and MIDI threads; the frame reads the state and timing values without the lock, so
// those are atomics.
#pragma once

#include "recorder/notes_mutex.hpp"
#include "recorder/recorded_note.hpp"
#include "theory/note_set.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

enum RecorderState : int {
    IDLE = 0,
    RECORDING = 1,
    STEP_RECORDING = 2,
    PLAYING = 3,
    PLAYING_LOOP = 4,
    PLAYBACK_PAUSED = 5,
    RECORDING_PAUSED = 6,
};

// Milliseconds since some fixed start; the program passes SDL_GetTicks64, tests a hand-moved clock.
using RecorderClock = std::uint64_t (*)();

// Set once at start-up before other threads run.
extern RecorderClock recorder_clock;

// Guarded by notes_mutex; appended by the main and MIDI threads, replaced by a file load.
extern std::vector<RecordedNote> recorded_sequence GUARDED_BY(notes_mutex);

// Written under notes_mutex; read without it by the frame (status line, button frames).
extern std::atomic<int> current_state;
extern std::atomic<int> paused_from_state;
extern std::atomic<std::uint64_t> recording_start_time;
extern std::atomic<std::uint64_t> total_paused_time;
extern std::atomic<std::uint64_t> recording_pause_start_time;
extern std::atomic<std::uint32_t> step_recording_clock;
extern std::atomic<std::uint64_t> playback_start_time;
extern std::atomic<std::uint64_t> playback_paused_time;
extern std::atomic<std::uint64_t> playback_pause_start_time;

// Main thread only (button actions and the playback tick): index in recorded_sequence of the
// next event the player applies. A file load leaves it alone.
extern std::size_t playback_index;

// Room kept in the recording for this many more live notes, so the MIDI thread appends without
// allocating; the frame loop tops it up when half is used. A burst beyond it between two frames
// still gets recorded (the vector then grows on the MIDI thread).
inline constexpr std::size_t RECORDING_ROOM = 4096;

// Once a frame: while recording, keeps room in the recording for the next live notes, so the
// MIDI thread appends without allocating. Takes notes_mutex; main thread.
void top_up_recording_room() EXCLUDES(notes_mutex);
// The same room whatever the state, for a recording about to start or resume: made before the
// recorder's lock is taken, so the start itself allocates nothing under it.
void make_recording_room() EXCLUDES(notes_mutex);

// Appends a live note to the recording when recording runs (the caller holds notes_mutex).
// `at_ms`, a reading of now_ms() taken when the note was played, dates a note that arrives late
// (empty: now); it is kept within the recording, never before the note recorded last.
void record_live_note_locked(std::uint8_t note, std::uint8_t velocity, bool is_note_on,
                             std::optional<std::uint64_t> at_ms = std::nullopt)
    REQUIRES(notes_mutex);

// Whether the recording holds notes that were neither saved nor loaded as they are now, so that
// quitting would lose them; the caller holds notes_mutex. Its version changes with every note
// recorded and every new recording.
bool recording_unsaved_locked() REQUIRES(notes_mutex);
std::uint64_t recording_version_locked() REQUIRES(notes_mutex);
// A save of the recording as it was at `version` succeeded (a later change keeps it unsaved).
// The caller holds notes_mutex.
void mark_recording_saved_locked(std::uint64_t version) REQUIRES(notes_mutex);

// Makes `loaded` the recording and hands the old one back in `loaded`, so the caller frees it
// outside the lock. The state and playback_index stay; a recording in progress goes on after
// the last loaded note, so the sequence stays in time order. The caller holds notes_mutex.
void replace_recording_locked(std::vector<RecordedNote>& loaded) REQUIRES(notes_mutex);

// Makes `copy` the recording as it is now and returns its version. The room is taken outside
// notes_mutex, so the audio and MIDI threads wait only for the copy itself, never for an
// allocation. Takes notes_mutex; the save dialog's and the WAV export's threads.
std::uint64_t copy_recording(std::vector<RecordedNote>& copy) EXCLUDES(notes_mutex);

struct RecorderStatus {
    const char* mark; // "+" counts up, "-" counts down
    const char* label;
    std::uint64_t ms;
};

// What the status line shows at `now`; reads the sequence under notes_mutex. Main thread.
RecorderStatus recorder_status(std::uint64_t now);

// "%s %s: %02llu:%02llu.%03llu", cut at 63 bytes as the 64-byte buffer of the screen does.
std::string format_status_line(const RecorderStatus& status);

// A note message from the MIDI keyboard during playback pauses the player, and one during a
// pause resumes it, as "Pauza" does. Other states: nothing. The caller holds notes_mutex.
void toggle_player_from_midi_locked() REQUIRES(notes_mutex);

// The recorder's state changes, for the player (live/player.hpp) that sounds and silences their
// notes. The caller holds notes_mutex.
void start_playback_locked(int mode) REQUIRES(notes_mutex);
void start_recording_locked() REQUIRES(notes_mutex);
void pause_recording_locked() REQUIRES(notes_mutex);
void resume_recording_locked() REQUIRES(notes_mutex);
void start_step_recording_locked() REQUIRES(notes_mutex);
// A paused playback goes on in `mode` (PLAYING or PLAYING_LOOP), its pause left out of its clock.
void resume_playback_locked(int mode) REQUIRES(notes_mutex);
// "Pauza" on the player: pauses a playback, or resumes it in the mode it paused from.
void toggle_playback_pause_locked() REQUIRES(notes_mutex);
// While recording, note-offs for `held` at the recording's time, so no note is left hanging.
void close_recording_locked(const NoteSet& held) REQUIRES(notes_mutex);
// Back to IDLE with the player's cursor and pauses cleared.
void end_recorder_locked() REQUIRES(notes_mutex);
// The playback clock now, pauses left out.
std::uint32_t playback_elapsed_ms();
