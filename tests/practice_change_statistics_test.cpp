// The tempo and voice-leading figures of the progression drill, over rows built in memory.
#include "practice/change_statistics.hpp"

#include <gtest/gtest.h>

namespace {

ChangeRecord in_tempo(const char* item, int bpm, std::optional<int> offset) {
    return {item, bpm, offset, std::nullopt, std::nullopt};
}

ChangeRecord voiced(const char* item, std::optional<int> distance, std::optional<int> least) {
    return {item, 0, std::nullopt, distance, least};
}

} // namespace

TEST(ChangeStatistics, MedianOffsetPerProgressionAndTempo) {
    const std::vector<ChangeRecord> rows = {
        in_tempo("ii-V-I:1", 90, 40),
        in_tempo("ii-V-I:2", 90, -20),
        in_tempo("ii-V-I:3", 90, 400),
        in_tempo("ii-V-I:2", 60, 10),
        in_tempo("I-IV-V-I:2", 60, -30),
        in_tempo("I-IV-V-I:3", 60, -600),
        in_tempo("I-IV-V-I:4", 60, 501),
        in_tempo("I-IV-V-I:1", 60, 100),
        in_tempo("ii-V-I:3", 0, 999),           // not in tempo
        in_tempo("ii-V-I:3", 90, std::nullopt), // no offset kept
        voiced("ii-V-I:2", 3, 3),
        in_tempo("old-name:2", 60, 5),
    };
    const std::vector<TempoOffsetStats> expected = {
        // median of -600 -30 100 501; -600 and 501 more than half of a 1000 ms beat
        {"I-IV-V-I", 60, 4, 2, 35},
        {"ii-V-I", 60, 1, 0, 10},
        // 400 is more than half of a 666.7 ms beat
        {"ii-V-I", 90, 3, 1, 40},
        {"old-name", 60, 1, 0, 5},
    };
    EXPECT_EQ(tempo_offset_statistics(rows), expected);
    EXPECT_TRUE(tempo_offset_statistics({}).empty());
}

TEST(ChangeStatistics, ShareOfChangesAtTheLeast) {
    const std::vector<ChangeRecord> rows = {
        voiced("I-V-vi-IV:2", 3, 3),
        voiced("I-V-vi-IV:3", 5, 3),
        voiced("I-V-vi-IV:4", 2, 2),
        voiced("I-V-vi-IV:1", std::nullopt, std::nullopt), // the first chord: nothing before it
        voiced("ii-V-I:2", 7, 4),
        voiced("ii-V-I:3", 1, 2), // below the least: notes off the piano
        in_tempo("ii-V-I:2", 90, 10),
    };
    const std::vector<LeastMovementStats> expected = {
        {"ii-V-I", 2, 1, 0.5},
        {"I-V-vi-IV", 3, 2, 2.0 / 3},
    };
    EXPECT_EQ(least_movement_statistics(rows), expected);
    EXPECT_TRUE(least_movement_statistics({}).empty());
}
