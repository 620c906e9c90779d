// How fluently a progression goes: changes graded by time or, in tempo, by their distance from
// the beat; the box that grade gives a progression in a key; and which slow one comes back.
#include "practice/fluency.hpp"

#include <gtest/gtest.h>

namespace {

// Every time in these tests is an offset from this fixed instant. The scheduling call gets it as
// an argument instead of reading a clock, so expected due times can be compared to the
// millisecond.
constexpr std::int64_t T0 = 1'800'000'000'000; // ms since the epoch
constexpr std::int64_t MINUTE = 60'000;

} // namespace

TEST(Fluency, AChangeIsFluentWhenQuickAndClean) {
    struct Case {
        double seconds;
        int size;
        bool clean;
        std::int64_t slowness_ms;
        bool fluent;
    };
    const Case cases[] = {
        {0.6, 3, true, 600, true},    {1.99, 3, true, 1990, true}, {2.0, 3, true, 2000, false},
        {3.25, 3, true, 3250, false}, {2.4, 4, true, 2400, true},  {2.5, 4, true, 2500, false},
        {0.5, 3, false, 500, false}, // a miss is never fluent, however quick
    };
    for (const Case& c : cases) {
        const ChangeGrade grade = grade_change_time(c.seconds, c.size, c.clean);
        EXPECT_EQ(grade.slowness_ms, c.slowness_ms) << c.seconds;
        EXPECT_EQ(grade.fluent, c.fluent) << c.seconds << " s, " << c.size << " tones";
    }
}

TEST(Fluency, InTempoAChangeIsFluentWithinAQuarterBeatEitherWay) {
    struct Case {
        int offset_ms;
        int bpm;
        bool clean;
        bool fluent;
    };
    // A quarter beat is 60000 / bpm / 4 ms: 250 at 60, 125 at 120, and 166.67 at 90, so 166 passes
    // and 167 does not. Unlike the time limit, this one is inclusive.
    const Case cases[] = {
        {0, 60, true, true},     {250, 60, true, true},   {-250, 60, true, true},
        {251, 60, true, false},  {-251, 60, true, false}, {125, 120, true, true},
        {126, 120, true, false}, {166, 90, true, true},   {167, 90, true, false},
        {600, 60, true, false},  {10, 60, false, false},
    };
    for (const Case& c : cases) {
        const ChangeGrade grade = grade_change_offset(c.offset_ms, c.bpm, c.clean);
        // The sign is dropped, so a change 250 ms early ranks as slow as one 250 ms late.
        EXPECT_EQ(grade.slowness_ms, std::abs(c.offset_ms)) << c.offset_ms;
        EXPECT_EQ(grade.fluent, c.fluent) << c.offset_ms << " ms at " << c.bpm;
    }
}

TEST(Fluency, AProgressionIsAsSlowAsItsSlowestChange) {
    ProgressionGrade grade;
    grade.add({1200, true});
    grade.add({2600, false});
    // A quick, fluent change after a bad one must not repair the grade: slowness keeps the maximum
    // (2600 of 1200, 2600, 900), and one change that is not fluent settles the whole.
    grade.add({900, true});
    EXPECT_EQ(grade, (ProgressionGrade{2600, false}));
    ProgressionGrade quick;
    // With slowness 0 the first chord cannot raise the maximum; it only matters by being clean or
    // not.
    quick.add({0, true}); // the first chord, clean
    quick.add({1500, true});
    EXPECT_EQ(quick, (ProgressionGrade{1500, true}));
}

TEST(Fluency, ItemIdsNameTheProgressionTheKeyAndTheTempo) {
    EXPECT_EQ(progression_item_id("I-IV-V-I", "F-dur", 0), "I-IV-V-I@F-dur");
    // A tempo above 0 is appended to the id, so the same progression in the same key has separate
    // schedules with and without tempo.
    EXPECT_EQ(progression_item_id("ii°-V-i", "es-moll", 60), "ii°-V-i@es-moll@60");
}

// Fluent moves up a box like a quick answer; slow goes to box 1, due at once and set back by
// its slowest change, which reads back as how slow it was.
TEST(Fluency, ScheduleAfterAProgression) {
    struct Case {
        const char* what;
        std::optional<ItemSchedule> before;
        ProgressionGrade grade;
        ItemSchedule after;
        // Empty when the progression is not waiting to come back.
        std::optional<std::int64_t> waiting;
    };
    const ItemSchedule box3{3, T0 - 1, 4, T0 - 10 * MINUTE};
    const ItemSchedule box5{5, T0, 9, T0 - MINUTE};
    // A waiting schedule stores its slowness as the gap between last played and due: here last is
    // T0 - MINUTE and due is 3000 ms before that.
    const ItemSchedule slow{1, T0 - MINUTE - 3000, 2, T0 - MINUTE};
    // The fields are box, due time, reviews and last played. Fluent adds one box up to 5, with a
    // wait of a minute for box 2, a day for box 4 and three days for box 5. Slow drops to box 1
    // from anywhere. Reviews go up by one either way.
    const Case cases[] = {
        {"new, fluent", std::nullopt, {1500, true}, {2, T0 + MINUTE, 1, T0}, std::nullopt},
        {"new, slow", std::nullopt, {2600, false}, {1, T0 - 2600, 1, T0}, 2600},
        {"box 3, fluent", box3, {900, true}, {4, T0 + 24 * 60 * MINUTE, 5, T0}, std::nullopt},
        {"box 3, slow", box3, {4100, false}, {1, T0 - 4100, 5, T0}, 4100},
        {"box 5 stays in box 5",
         box5,
         {100, true},
         {5, T0 + 3 * 24 * 60 * MINUTE, 10, T0},
         std::nullopt},
        {"slow again, slower", slow, {5000, false}, {1, T0 - 5000, 3, T0}, 5000},
        {"slow, now fluent", slow, {1000, true}, {2, T0 + MINUTE, 3, T0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const ItemSchedule after = schedule_after_progression(c.before, c.grade, T0);
        EXPECT_EQ(after, c.after) << c.what;
        // Reads the slowness back from the schedule alone: T0 - (T0 - 2600) = 2600. Changing how
        // due is set for box 1 would break this.
        EXPECT_EQ(waiting_slowness(after), c.waiting) << c.what;
    }
    EXPECT_EQ(waiting_slowness(ItemSchedule{}), std::nullopt) << "never played";
}

TEST(Fluency, TheSlowestWaitingProgressionComesBack) {
    // The order matters: results are indexes into this list, and it settles the last tie.
    const std::vector<std::string> drilled = {"I-IV-V-I@C-dur", "ii-V-I@C-dur", "I-V-vi-IV@C-dur",
                                              "I-vi-IV-V@C-dur"};
    const auto waiting = [](std::int64_t slowness, std::int64_t last) {
        return ItemSchedule{1, last - slowness, 1, last};
    };
    struct Case {
        const char* what;
        std::map<std::string, ItemSchedule> schedules;
        std::optional<std::size_t> chosen;
    };
    // Slowness decides first, then the older last play, then the place in the drill. Due time
    // alone would not do: in "the slowest first" index 2 has the earliest due, yet index 1 wins
    // with 4000 against 3000. In the full tie the map would yield "I-V-vi-IV" before "ii-V-I", so
    // the map's order must not decide either.
    const Case cases[] = {
        {"none played", {}, std::nullopt},
        {"all fluent",
         {{"I-IV-V-I@C-dur", {2, T0 + MINUTE, 1, T0}}, {"ii-V-I@C-dur", {3, T0, 2, T0}}},
         std::nullopt},
        {"the slowest first",
         {{"I-IV-V-I@C-dur", waiting(2500, T0)},
          {"ii-V-I@C-dur", waiting(4000, T0 - MINUTE)},
          {"I-V-vi-IV@C-dur", waiting(3000, T0 - 2 * MINUTE)}},
         1},
        {"a fluent one is passed over",
         {{"I-IV-V-I@C-dur", {2, T0 - 9 * MINUTE, 1, T0}}, {"I-vi-IV-V@C-dur", waiting(2100, T0)}},
         3},
        {"as slow: the one played longest ago",
         {{"ii-V-I@C-dur", waiting(3000, T0)}, {"I-vi-IV-V@C-dur", waiting(3000, T0 - 5)}},
         3},
        {"as slow and as long ago: the earlier in the drill",
         {{"I-V-vi-IV@C-dur", waiting(3000, T0)}, {"ii-V-I@C-dur", waiting(3000, T0)}},
         1},
        {"not drilled now (another key, another tempo)",
         {{"I-IV-V-I@G-dur", waiting(9000, T0)},
          {"I-IV-V-I@C-dur@60", waiting(900, T0)},
          {"ii-V-I@C-dur", waiting(2200, T0)}},
         1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_comeback(drilled, c.schedules), c.chosen) << c.what;
}

TEST(Fluency, WhyAProgressionComesBack) {
    struct Case {
        std::int64_t slowness_ms;
        int bpm;
        bool polish;
        const char* reason;
    };
    // The reason is worked out again from the slowness and the limits above. Within the limit,
    // slowness cannot be why it returned, so a miss is named: 200 ms is inside the 250 allowed at
    // 60 a minute but outside the 125 at 120. Without the Polish flag the text is plain ASCII with
    // a decimal point.
    const Case cases[] = {
        {2600, 0, true, "najwolniejsza zmiana: 2,6 s"}, // the window: a decimal comma in Polish
        {12345, 0, false, "najwolniejsza zmiana: 12.3 s"},
        {1200, 0, true, "z błędem"}, // quick changes: it was a miss
        {1200, 0, false, "z bledem"},
        {350, 60, true, "najdalej od taktu: 350 ms"},
        {200, 60, false, "z bledem"},
        {200, 120, false, "najdalej od taktu: 200 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comeback_reason(c.slowness_ms, c.bpm, 3, c.polish), c.reason) << c.slowness_ms;
}
