// Figures of the progression drill's changes in tempo and with voice leading graded: the median
// offset per progression and tempo, and the share of changes played with the least movement.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One chord answered in a progression, as far as these figures need it.
struct ChangeRecord {
    std::string item;                  // "ii-V-I:2", as in the attempts table
    int tempo_bpm = 0;                 // 0: not in tempo
    std::optional<int> offset_ms;      // from its bar's first beat, in tempo
    std::optional<int> voice_distance; // voice leading graded, with a chord before it
    std::optional<int> voice_least;
};

struct TempoOffsetStats {
    std::string progression;
    int bpm = 0;
    int changes = 0;
    int off_beat = 0;            // offset_is_off_beat
    double median_offset_ms = 0; // signed: below 0 the learner tends to be early
    friend bool operator==(const TempoOffsetStats&, const TempoOffsetStats&) = default;
};

struct LeastMovementStats {
    std::string progression;
    int changes = 0;
    int at_least = 0; // moved no more than the least
    double share = 0; // at_least / changes
    friend bool operator==(const LeastMovementStats&, const LeastMovementStats&) = default;
};

// Rows with a tempo and an offset, grouped by progression (in PROGRESSIONS order, then any
// other name) and by tempo, slowest first.
std::vector<TempoOffsetStats> tempo_offset_statistics(const std::vector<ChangeRecord>& rows);

// Rows with both voice-leading figures, grouped by progression in the same order.
std::vector<LeastMovementStats> least_movement_statistics(const std::vector<ChangeRecord>& rows);
