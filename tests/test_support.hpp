// Small helpers shared by the unit tests.
#pragma once

#include "app/note_state.hpp"
#include "audio/soundfont.hpp"
#include "recorder/recorder.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

// Lets GoogleTest print recorded events readably.
inline void PrintTo(const RecordedNote& n, std::ostream* os) {
    *os << "{" << n.time_ms << ", " << int(n.note) << ", " << int(n.velocity) << ", "
        << (n.is_note_on ? "on" : "off") << "}";
}

// Renders `frames` stereo frames and returns the largest magnitude.
inline float peak_of_render(SoundFontSynth& synth, int frames) {
    std::vector<float> buffer(static_cast<std::size_t>(frames) * 2);
    synth.render(buffer.data(), static_cast<int>(buffer.size()));
    float peak = 0.0f;
    for (float v : buffer)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// No note sounding, an empty recording, and the recorder idle with every timing value at zero, as
// at start-up.
inline void reset_notes_and_recorder() {
    std::lock_guard lock(notes_mutex);
    current_notes.clear();
    forget_held_notes_locked();
    text_needs_update = false;
    recorded_sequence.clear();
    current_state = IDLE;
    paused_from_state = IDLE;
    recording_start_time = 0;
    total_paused_time = 0;
    recording_pause_start_time = 0;
    step_recording_clock = 0;
    playback_start_time = 0;
    playback_paused_time = 0;
    playback_pause_start_time = 0;
    playback_index = 0;
}
