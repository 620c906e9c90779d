// Beats, bars and the timing of chord changes in the progression drill's tempo mode, on the
// practice mode's clock (ms). Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

// 4/4; the drill opens with one bar of clicks to count in, then one chord a bar.
inline constexpr int BEATS_PER_BAR = 4;
inline constexpr int COUNT_IN_BARS = 1;

// A drill in tempo: bpm > 0 beats a minute, the first beat (the count-in's) at start_ms.
struct TempoGrid {
    int bpm = 0;
    std::int64_t start_ms = 0;
};

// A beat's and a bar's first beat's time, in ms on the same clock as start_ms. Bar 0 is the
// count-in; beats and bars count from 0.
double beat_time_ms(const TempoGrid& grid, std::int64_t beat);
double bar_start_ms(const TempoGrid& grid, std::int64_t bar);

// The bar the drill's chord `index` (from 0) is meant for: the one after the count-in first.
inline std::int64_t chord_bar(int index) {
    return COUNT_IN_BARS + index;
}

// Where a moment falls: its bar and its beat in the bar, 1 to 4. Before start_ms the bar is
// negative.
struct BeatPosition {
    std::int64_t bar = 0;
    int beat = 1;
    friend bool operator==(const BeatPosition&, const BeatPosition&) = default;
};
BeatPosition beat_position(const TempoGrid& grid, std::int64_t at_ms);

// A chord change placed against a bar's first beat.
struct ChangeTiming {
    std::int64_t bar = 0;  // the bar it is counted in
    int offset_ms = 0;     // from that bar's first beat, rounded: + late, - early
    bool off_beat = false; // more than half a beat from it either way: counted as late
    friend bool operator==(const ChangeTiming&, const ChangeTiming&) = default;
};

// A change at at_ms belongs to the bar whose first beat is nearest, but each bar holds one
// change: never to previous_bar (the bar of the change before, COUNT_IN_BARS - 1 for the first
// chord) or earlier. A tie between two bars goes to the later one.
ChangeTiming place_change(const TempoGrid& grid, std::int64_t at_ms, std::int64_t previous_bar);

// More than half a beat from the bar's first beat, judged on the offset in whole ms (as the
// history keeps it), so that the drill and the statistics agree.
bool offset_is_off_beat(int offset_ms, int bpm);

// "+35 ms", "-20 ms", "0 ms".
std::string format_offset(int offset_ms);
// "[Cwiczenia] Rytm: +35 ms"
std::string rhythm_console_line(const ChangeTiming& timing);
// "Rytm: +35 ms", or "Rytm: +600 ms (poza czasem)" for a change more than half a beat off (UTF-8).
std::string rhythm_screen_text(const ChangeTiming& timing);
