// Recorder and player.
#include "recorder/recorder.hpp"

#include "app/note_state.hpp"

#include <cstdio>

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

namespace {

std::uint64_t now_ms() { return recorder_clock != nullptr ? recorder_clock() : 0; }

// The recording time T: pauses left out, in 32-bit arithmetic.
std::uint32_t recording_time() {
    return static_cast<std::uint32_t>(now_ms()) -
           static_cast<std::uint32_t>(recording_start_time.load()) -
           static_cast<std::uint32_t>(total_paused_time.load());
}

} // namespace

void record_live_note(std::uint8_t note, std::uint8_t velocity, bool is_note_on) {
    switch (current_state.load()) {
    case RECORDING:
        recorded_sequence.push_back({recording_time(), note, velocity, is_note_on});
        break;
    case STEP_RECORDING: {
        const std::uint32_t clock = step_recording_clock.load();
        if (is_note_on) {
            recorded_sequence.push_back({clock, note, velocity, true});
        } else {
            recorded_sequence.push_back({clock + 200, note, velocity, false});
            step_recording_clock.store(clock + 250);
        }
        break;
    }
    default:
        break;
    }
}

RecorderStatus recorder_status(std::uint64_t now) {
    std::uint64_t last = 0;
    {
        std::lock_guard lock(notes_mutex);
        if (!recorded_sequence.empty())
            last = recorded_sequence.back().time_ms;
    }
    switch (current_state.load()) {
    case RECORDING:
        return {"+", "Nagrywanie", now - total_paused_time.load() - recording_start_time.load()};
    case STEP_RECORDING:
        return {"+", "Nagrywanie krokowe", step_recording_clock.load()};
    case PLAYING: {
        const std::uint64_t played = now - playback_paused_time.load() - playback_start_time.load();
        return {"-", "Odtwarzanie", played < last ? last - played : 0};
    }
    case PLAYING_LOOP: {
        const std::uint64_t played = now - playback_paused_time.load() - playback_start_time.load();
        return {"-", "Odtwarzanie (petla)", last == 0 ? 0 : last - played % last};
    }
    case PLAYBACK_PAUSED: {
        const std::uint64_t played = playback_pause_start_time.load() -
                                     (playback_paused_time.load() + playback_start_time.load());
        return {"-", "Odtwarzanie (pauza)", played < last ? last - played : 0};
    }
    case RECORDING_PAUSED:
        return {"+", "Nagrywanie (pauza)",
                recording_pause_start_time.load() -
                    (total_paused_time.load() + recording_start_time.load())};
    default:
        return {"+", "Dlugosc nagrania", last};
    }
}

std::string format_status_line(const RecorderStatus& status) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %s: %02llu:%02llu.%03llu", status.mark, status.label,
                  static_cast<unsigned long long>(status.ms / 60000),
                  static_cast<unsigned long long>(status.ms / 1000 % 60),
                  static_cast<unsigned long long>(status.ms % 1000));
    return buffer;
}

void toggle_player_from_midi() {
    const int state = current_state.load();
    if (state == PLAYING || state == PLAYING_LOOP) {
        paused_from_state.store(state);
        current_state.store(PLAYBACK_PAUSED);
        playback_pause_start_time.store(now_ms());
    } else if (state == PLAYBACK_PAUSED) {
        playback_paused_time.store(playback_paused_time.load() +
                                   (now_ms() - playback_pause_start_time.load()));
        current_state.store(paused_from_state.load());
    }
}
