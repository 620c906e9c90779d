// Small helpers shared by the unit tests.
#pragma once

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
