// Tempo arithmetic in ms * bpm, where a beat is exactly 60000 units whatever the tempo: bars,
// ties between bars are decided in integers; the offset is rounded to whole ms, and half a beat
// is judged on it.
#include "practice/tempo.hpp"

#include <cmath>
#include <cstdlib>

namespace {

// Places moments on a drill's grid by scaling elapsed ms by bpm and flooring to beats or bars. The
// bpm must be above 0, since the way back to ms divides by it. place_change yields the timing that
// the two text functions format; its caller carries the previous bar from change to change.
constexpr std::int64_t BEAT_UNITS = 60'000;
constexpr std::int64_t BAR_UNITS = BEAT_UNITS * BEATS_PER_BAR;

// Integer division truncates towards zero, so -1 / 4 is 0; the correction makes it -1, which puts
// moments before the start in negative bars.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

double beat_time_ms(const TempoGrid& grid, std::int64_t beat) {
    return static_cast<double>(grid.start_ms) +
           static_cast<double>(beat * BEAT_UNITS) / static_cast<double>(grid.bpm);
}

double bar_start_ms(const TempoGrid& grid, std::int64_t bar) {
    return beat_time_ms(grid, bar * BEATS_PER_BAR);
}

BeatPosition beat_position(const TempoGrid& grid, std::int64_t at_ms) {
    const std::int64_t beat = floor_div((at_ms - grid.start_ms) * grid.bpm, BEAT_UNITS);
    const std::int64_t bar = floor_div(beat, BEATS_PER_BAR);
    return {bar, static_cast<int>(beat - bar * BEATS_PER_BAR) + 1};
}

ChangeTiming place_change(const TempoGrid& grid, std::int64_t at_ms, std::int64_t previous_bar) {
    const std::int64_t units = (at_ms - grid.start_ms) * grid.bpm;
    // Adding half a bar rounds to the nearest. At 60 bpm a bar is 4000 ms, so 6000 ms gives 480000
    // / 240000 = 2, the later bar of the tie.
    std::int64_t bar = floor_div(units + BAR_UNITS / 2, BAR_UNITS);
    if (bar <= previous_bar)
        bar = previous_bar + 1;
    const std::int64_t off = units - bar * BAR_UNITS;
    const auto offset_ms =
        static_cast<int>(std::llround(static_cast<double>(off) / static_cast<double>(grid.bpm)));
    return {bar, offset_ms, offset_is_off_beat(offset_ms, grid.bpm)};
}

bool offset_is_off_beat(int offset_ms, int bpm) {
    // At 120 bpm, 250 ms gives exactly 30000 and is still on the beat; 251 ms is off.
    return std::llabs(static_cast<std::int64_t>(offset_ms) * bpm) > BEAT_UNITS / 2;
}

std::string format_offset(int offset_ms) {
    std::string text = offset_ms > 0 ? "+" : "";
    text += std::to_string(offset_ms);
    text += " ms";
    return text;
}

std::string rhythm_console_line(const ChangeTiming& timing) {
    return "[Cwiczenia] Rytm: " + format_offset(timing.offset_ms);
}

std::string rhythm_screen_text(const ChangeTiming& timing) {
    return "Rytm: " + format_offset(timing.offset_ms) + (timing.off_beat ? " (poza czasem)" : "");
}
