// Tempo mode's arithmetic: beats and bars, and chord changes placed against their bar's first
// beat, at tempos whose beat is a whole number of ms and at tempos whose beat is not.
#include "practice/tempo.hpp"

#include <gtest/gtest.h>

// Each case uses one index twice, once as a beat number and once as a bar number, both counted
// from 0 at start_ms. At 60 bpm from 10'000, beat 3 falls at 10'000 + 3 * 1'000 = 13'000 and bar 3
// at 10'000 + 3 * 4'000 = 22'000, so a bar holds four beats.
TEST(Tempo, BeatAndBarTimes) {
    struct Case {
        int bpm;
        std::int64_t start_ms, index;
        double beat_ms, bar_ms;
    };
    const Case cases[] = {
        {60, 10'000, 0, 10'000, 10'000},
        {60, 10'000, 3, 13'000, 22'000},
        {120, 0, 5, 2'500, 10'000},
        {70, 1'000, 7, 7'000, 1'000 + 7 * 240'000.0 / 70},
        {137, 500, 1, 500 + 60'000.0 / 137, 500 + 240'000.0 / 137},
    };
    // At 70 and 137 bpm a beat is a fraction of a ms off a whole number, so the times must stay
    // doubles; rounding each beat would let later bars drift.
    for (const Case& c : cases) {
        const TempoGrid grid{c.bpm, c.start_ms};
        EXPECT_DOUBLE_EQ(beat_time_ms(grid, c.index), c.beat_ms) << c.bpm << " " << c.index;
        EXPECT_DOUBLE_EQ(bar_start_ms(grid, c.index), c.bar_ms) << c.bpm << " " << c.index;
    }
    EXPECT_EQ(chord_bar(0), 1) << "the first chord comes after the count-in";
    EXPECT_EQ(chord_bar(3), 4);
}

// A position is a bar, with 0 for the count-in, and a beat from 1 to 4. Times before the start
// must round down, not towards zero: 9'999 is one ms early and gives beat 4 of bar -1. At 70 bpm a
// beat lasts 857.14 ms, so 857 is still beat 1 and 858 is beat 2.
TEST(Tempo, BeatPositionCountsFromTheCountIn) {
    struct Case {
        int bpm;
        std::int64_t start_ms, at_ms;
        BeatPosition position;
    };
    const Case cases[] = {
        {60, 10'000, 10'000, {0, 1}}, {60, 10'000, 13'999, {0, 4}}, {60, 10'000, 14'000, {1, 1}},
        {60, 10'000, 9'999, {-1, 4}}, {120, 0, 2'750, {1, 2}},      {70, 0, 857, {0, 1}},
        {70, 0, 858, {0, 2}},         {137, 0, 1'752, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(beat_position({c.bpm, c.start_ms}, c.at_ms), c.position)
            << c.bpm << " bpm at " << c.at_ms;
}

// The expected timing is the bar, the signed offset from its first beat in ms, and whether that is
// off the beat. The nearest bar wins, but never one before previous_bar + 1: at 60 bpm 14'600 is
// nearest bar 1, yet with bar 1 taken it is measured from bar 2 at 18'000, giving -3'400.
TEST(Tempo, ChangesPlacedAgainstTheirBar) {
    struct Case {
        const char* what;
        int bpm;
        std::int64_t start_ms, at_ms, previous_bar;
        ChangeTiming timing;
    };
    // The offset is rounded before it is judged. At 70 bpm bar 1 starts at 4'428.57, so 4'000 is
    // exactly half a beat early, but rounds to -429 and counts as off the beat.
    const Case cases[] = {
        {"60: a little late", 60, 10'000, 14'035, 0, {1, 35, false}},
        {"60: a little early", 60, 10'000, 13'980, 0, {1, -20, false}},
        {"60: half a beat late is still in time", 60, 10'000, 14'500, 0, {1, 500, false}},
        {"60: a ms more is late", 60, 10'000, 14'501, 0, {1, 501, true}},
        {"60: more than half a beat early counts as late", 60, 10'000, 13'499, 0, {1, -501, true}},
        {"60: nearer the next bar's first beat", 60, 10'000, 16'100, 0, {2, -1'900, true}},
        {"60: halfway between two bars goes to the later",
         60,
         10'000,
         16'000,
         0,
         {2, -2'000, true}},
        {"60: a bar holds one change", 60, 10'000, 14'600, 1, {2, -3'400, true}},
        {"60: a bar skipped", 60, 10'000, 22'010, 1, {3, 10, false}},
        {"60: before the count-in ends", 60, 10'000, 11'000, 0, {1, -3'000, true}},
        {"120: half a beat is 250 ms", 120, 0, 2'250, 0, {1, 250, false}},
        {"120: 251 ms is late", 120, 0, 2'251, 0, {1, 251, true}},
        {"120: fourth chord", 120, 0, 7'960, 3, {4, -40, false}},
        {"70: on the beat to the ms", 70, 1'000, 4'429, 0, {1, 0, false}},
        {"70: half a beat is 428.57 ms; 428 is in time", 70, 1'000, 4'001, 0, {1, -428, false}},
        {"70: 429 ms is not", 70, 1'000, 4'000, 0, {1, -429, true}},
        {"137: fifth chord", 137, 0, 8'800, 4, {5, 41, false}},
        {"137: rounds to the nearest ms", 137, 0, 1'752, 0, {1, 0, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(place_change({c.bpm, c.start_ms}, c.at_ms, c.previous_bar), c.timing) << c.what;
}

// The limit is 30'000 / bpm, compared without regard to sign; exactly half a beat still passes.
TEST(Tempo, OffBeatIsMoreThanHalfABeatInWholeMs) {
    EXPECT_FALSE(offset_is_off_beat(500, 60));
    EXPECT_TRUE(offset_is_off_beat(-501, 60));
    EXPECT_FALSE(offset_is_off_beat(-250, 120));
    EXPECT_TRUE(offset_is_off_beat(251, 120));
    EXPECT_FALSE(offset_is_off_beat(428, 70));
    EXPECT_TRUE(offset_is_off_beat(-429, 70));
}

// A plus sign is written for late changes only, so zero stands bare. Only the screen text marks a
// change as off the beat.
TEST(Tempo, Texts) {
    EXPECT_EQ(rhythm_console_line({1, 35, false}), "[Cwiczenia] Rytm: +35 ms");
    EXPECT_EQ(rhythm_console_line({1, -20, false}), "[Cwiczenia] Rytm: -20 ms");
    EXPECT_EQ(rhythm_console_line({1, 0, false}), "[Cwiczenia] Rytm: 0 ms");
    EXPECT_EQ(rhythm_console_line({1, 600, true}), "[Cwiczenia] Rytm: +600 ms");
    EXPECT_EQ(rhythm_screen_text({1, 35, false}), "Rytm: +35 ms");
    EXPECT_EQ(rhythm_screen_text({1, -600, true}), "Rytm: -600 ms (poza czasem)");
}
