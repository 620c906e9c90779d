// Figures for the practice statistics screen, computed from the attempts table's rows. Pure;
// any thread.
#pragma once

#include "practice/change_statistics.hpp"
#include "practice/progress_db.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct GroupStats {
    std::string name; // a chord type's id ("dur", "m7", ...) or an item's symbol
    int attempts = 0;
    int correct = 0;
    double accuracy = 0;       // correct / attempts
    double median_seconds = 0; // to the right answer
};

struct DayStats {
    std::string date; // UTC, "2026-12-18"
    int attempts = 0;
    double accuracy = 0;
    double median_seconds = 0;
};

// Days shown by the chart, today included.
inline constexpr int STATISTICS_DAYS = 30;

struct PracticeStats {
    std::vector<GroupStats> types;   // types answered at least once, in table order
    std::vector<GroupStats> weakest; // up to 5 items: lowest accuracy, then slowest
    std::vector<DayStats> days;      // STATISTICS_DAYS entries, oldest first; days without
                                     // answers have attempts 0
    int answers = 0;
};

double median(std::vector<double> values);

// Statistics of the chord drill's rows (other kinds are skipped) up to the day of `now_ms`.
PracticeStats compute_practice_statistics(const std::vector<AttemptRecord>& rows,
                                          std::int64_t now_ms);

// A progression's figures: the accuracy counts every chord answered, the median time only the
// changes (every chord after the first, timed from the chord before).
struct ProgressionStats {
    GroupStats overall;           // named after the progression
    std::vector<GroupStats> keys; // named after the key; slowest median first
};

struct ProgressionStatistics {
    std::vector<ProgressionStats> progressions; // those answered, in PROGRESSIONS order
    std::vector<DayStats> days;                 // as in PracticeStats, changes timed
    int answers = 0;
    std::vector<TempoOffsetStats> tempo;           // the changes played in tempo
    std::vector<LeastMovementStats> voice_leading; // the changes with voice leading graded
};

// Statistics of the progression drills' rows (other kinds are skipped).
ProgressionStatistics compute_progression_statistics(const std::vector<AttemptRecord>& rows,
                                                     std::int64_t now_ms);
