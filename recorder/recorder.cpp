// Recorder and player.
#include "recorder/recorder.hpp"

#include "recorder/notes_mutex.hpp"
#include "ui/i18n.hpp"

#include <algorithm>
#include <cstdio>

NotesMutex notes_mutex;

RecorderClock recorder_clock = nullptr;
std::vector<RecordedNote> recorded_sequence;

std::atomic<int> current_state{IDLE};
std::atomic<int> paused_from_state{IDLE};
std::atomic<std::uint64_t> recording_start_time{0};
std::atomic<std::uint64_t> total_paused_time{0};
std::atomic<std::uint64_t> recording_pause_start_time{0};
std::atomic<std::uint32_t> step_recording_clock{0};
std::atomic<std::uint64_t> playback_start_time{0};
std::atomic<std::uint64_t> playback_paused_time{0};
std::atomic<std::uint64_t> playback_pause_start_time{0};
std::size_t playback_index = 0;

namespace {

void reserve_recording_room_locked() REQUIRES(notes_mutex) {
    if (recorded_sequence.capacity() - recorded_sequence.size() < RECORDING_ROOM / 2)
        recorded_sequence.reserve(recorded_sequence.size() + RECORDING_ROOM);
}

std::uint64_t now_ms() {
    return recorder_clock != nullptr ? recorder_clock() : 0;
}

// Recording and playback time at a clock reading, pauses left out, in wrapping unsigned
// arithmetic; cut to 32 bits this is the same as computing in 32 bits.
std::uint64_t recording_time_at(std::uint64_t at) {
    return at - recording_start_time.load() - total_paused_time.load();
}
std::uint64_t playback_time_at(std::uint64_t at) {
    return at - playback_start_time.load() - playback_paused_time.load();
}

// The recording time T that stamps events.
std::uint32_t recording_time() {
    return static_cast<std::uint32_t>(recording_time_at(now_ms()));
}

// The recording time at the start of the current pause.
std::uint32_t paused_recording_time() {
    return static_cast<std::uint32_t>(recording_time_at(recording_pause_start_time.load()));
}

// What is left of a pass of `last` milliseconds after `played`.
std::uint64_t left_of(std::uint64_t last, std::uint64_t played) {
    return played < last ? last - played : 0;
}

// The timing values go first and the state last, so a frame that reads them without the lock
// never pairs the new state with an old time.
void pause_playback_locked() REQUIRES(notes_mutex) {
    paused_from_state.store(current_state.load());
    playback_pause_start_time.store(now_ms());
    current_state.store(PLAYBACK_PAUSED);
}

} // namespace

// Pauses are left out of the playback clock; `mode` is the state playback continues in.
void resume_playback_locked(int mode) {
    playback_paused_time.store(playback_paused_time.load() +
                               (now_ms() - playback_pause_start_time.load()));
    current_state.store(mode);
}

// The one pause/resume of the player, shared by "Pauza" and the MIDI keyboard.
void toggle_playback_pause_locked() {
    const int state = current_state.load();
    if (state == PLAYING || state == PLAYING_LOOP)
        pause_playback_locked();
    else if (state == PLAYBACK_PAUSED)
        resume_playback_locked(paused_from_state.load());
}

namespace {

// Guarded by notes_mutex: counts the changes of the recording made by recording, and the count
// at which it was last loaded from or saved to a file as it is.
std::uint64_t recording_version GUARDED_BY(notes_mutex) = 0;
std::uint64_t clean_version GUARDED_BY(notes_mutex) = 0;

} // namespace

void top_up_recording_room() {
    const int state = current_state.load();
    if (state == RECORDING || state == STEP_RECORDING || state == RECORDING_PAUSED)
        make_recording_room();
}

void make_recording_room() {
    std::size_t wanted = 0;
    {
        NotesLock lock(notes_mutex);
        if (recorded_sequence.capacity() - recorded_sequence.size() >= RECORDING_ROOM / 2)
            return;
        wanted = recorded_sequence.size() + RECORDING_ROOM;
    }
    // The larger buffer is allocated here and the old one freed here, outside the lock; under it
    // only the notes are copied, so the audio and MIDI threads never wait on the allocator.
    std::vector<RecordedNote> larger;
    larger.reserve(wanted);
    {
        NotesLock lock(notes_mutex);
        if (recorded_sequence.size() + RECORDING_ROOM / 2 > larger.capacity())
            return; // a burst since the first look; the next frame tries again
        larger.assign(recorded_sequence.begin(), recorded_sequence.end());
        larger.swap(recorded_sequence);
    }
}

void record_live_note_locked(std::uint8_t note, std::uint8_t velocity, bool is_note_on,
                             std::optional<std::uint64_t> at_ms) {
    switch (current_state.load()) {
    case RECORDING: {
        std::uint32_t time = recording_time();
        if (at_ms) {
            // A note played before the recording started (its time wraps past now) counts as
            // played at its start; the recording's times never go back.
            const auto then = static_cast<std::uint32_t>(recording_time_at(*at_ms));
            time = then <= time ? then : 0;
            if (!recorded_sequence.empty())
                time = std::max(time, recorded_sequence.back().time_ms);
        }
        recorded_sequence.push_back({time, note, velocity, is_note_on});
        ++recording_version;
        break;
    }
    case STEP_RECORDING: {
        const std::uint32_t clock = step_recording_clock.load();
        if (is_note_on) {
            recorded_sequence.push_back({clock, note, velocity, true});
        } else {
            recorded_sequence.push_back({clock + 200, note, velocity, false});
            step_recording_clock.store(clock + 250);
        }
        ++recording_version;
        break;
    }
    default:
        break;
    }
}

std::uint64_t recording_version_locked() {
    return recording_version;
}

bool recording_unsaved_locked() {
    return !recorded_sequence.empty() && recording_version != clean_version;
}

void mark_recording_saved_locked(std::uint64_t version) {
    if (version == recording_version)
        clean_version = version;
}

void replace_recording_locked(std::vector<RecordedNote>& loaded) {
    recorded_sequence.swap(loaded);
    clean_version = ++recording_version;
    if (recorded_sequence.empty())
        return;
    // Otherwise the next live note would be stamped before the loaded ones: the player would
    // hold it back and a saved file would carry a gap of four billion milliseconds.
    const std::uint32_t last = recorded_sequence.back().time_ms;
    switch (current_state.load()) {
    case RECORDING:
        if (const std::uint32_t t = recording_time(); t < last)
            recording_start_time.store(recording_start_time.load() - (last - t));
        break;
    case RECORDING_PAUSED:
        if (const std::uint32_t t = paused_recording_time(); t < last)
            recording_start_time.store(recording_start_time.load() - (last - t));
        break;
    case STEP_RECORDING:
        if (step_recording_clock.load() < last)
            step_recording_clock.store(last);
        break;
    default:
        break;
    }
}

std::uint64_t copy_recording(std::vector<RecordedNote>& copy) {
    copy.clear();
    for (;;) {
        std::size_t needed = 0;
        {
            NotesLock lock(notes_mutex);
            if (recorded_sequence.size() <= copy.capacity()) {
                copy.assign(recorded_sequence.begin(), recorded_sequence.end());
                return recording_version_locked();
            }
            needed = recorded_sequence.size();
        }
        // Room for the notes recorded while this allocates; a longer burst goes round again.
        copy.reserve(needed + needed / 8 + 64);
    }
}

RecorderStatus recorder_status(std::uint64_t now) {
    std::uint64_t last = 0;
    {
        NotesLock lock(notes_mutex);
        if (!recorded_sequence.empty())
            last = recorded_sequence.back().time_ms;
    }
    switch (current_state.load()) {
    case RECORDING:
        return {"+", N_("Nagrywanie"), recording_time_at(now)};
    case STEP_RECORDING:
        return {"+", N_("Nagrywanie krokowe"), step_recording_clock.load()};
    case PLAYING:
        return {"-", N_("Odtwarzanie"), left_of(last, playback_time_at(now))};
    case PLAYING_LOOP:
        return {"-", N_("Odtwarzanie (petla)"),
                last == 0 ? 0 : last - playback_time_at(now) % last};
    case PLAYBACK_PAUSED:
        return {"-", N_("Odtwarzanie (pauza)"),
                left_of(last, playback_time_at(playback_pause_start_time.load()))};
    case RECORDING_PAUSED:
        return {"+", N_("Nagrywanie (pauza)"),
                recording_time_at(recording_pause_start_time.load())};
    default:
        return {"+", N_("Dlugosc nagrania"), last};
    }
}

std::string format_status_line(const RecorderStatus& status) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %s: %02llu:%02llu.%03llu", status.mark,
                  _(status.label), static_cast<unsigned long long>(status.ms / 60000),
                  static_cast<unsigned long long>(status.ms / 1000 % 60),
                  static_cast<unsigned long long>(status.ms % 1000));
    return buffer;
}

void toggle_player_from_midi_locked() {
    toggle_playback_pause_locked();
}

void start_playback_locked(int mode) {
    playback_start_time.store(now_ms());
    playback_paused_time.store(0);
    playback_index = 0;
    current_state.store(mode);
}

void start_recording_locked() {
    recorded_sequence.clear();
    reserve_recording_room_locked();
    ++recording_version;
    recording_start_time.store(now_ms());
    total_paused_time.store(0);
    current_state.store(RECORDING);
}

void pause_recording_locked() {
    recording_pause_start_time.store(now_ms());
    current_state.store(RECORDING_PAUSED);
}

void resume_recording_locked() {
    reserve_recording_room_locked();
    total_paused_time.store(total_paused_time.load() +
                            (now_ms() - recording_pause_start_time.load()));
    current_state.store(RECORDING);
}

void start_step_recording_locked() {
    recorded_sequence.clear();
    reserve_recording_room_locked();
    ++recording_version;
    step_recording_clock.store(0);
    current_state.store(STEP_RECORDING);
}

// Note-offs for the notes held, so a stopped recording leaves no note hanging.
void close_recording_locked(const NoteSet& held) {
    std::uint32_t time = 0;
    switch (current_state.load()) {
    case RECORDING:
        time = recording_time();
        break;
    case STEP_RECORDING:
        time = step_recording_clock.load();
        break;
    case RECORDING_PAUSED:
        time = paused_recording_time();
        break;
    default:
        return;
    }
    for (int note : held)
        recorded_sequence.push_back({time, static_cast<std::uint8_t>(note), 0, false});
    if (!held.empty())
        ++recording_version;
}

void end_recorder_locked() {
    playback_index = 0;
    playback_paused_time.store(0);
    current_state.store(IDLE);
}

std::uint32_t playback_elapsed_ms() {
    return static_cast<std::uint32_t>(playback_time_at(now_ms()));
}
