// One event of a recording: what the recorder stores, the MIDI file holds and the WAV export
// renders. Plain data, any thread.
#pragma once

#include <cstdint>

struct RecordedNote {
    std::uint32_t time_ms; // from the start of the recording, or on the step clock
    std::uint8_t note;
    std::uint8_t velocity; // note-on velocity, or the release velocity of a note-off
    bool is_note_on;

    bool operator==(const RecordedNote&) const = default;
};
static_assert(sizeof(RecordedNote) == 8);
