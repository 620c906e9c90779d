// Accuracy and median times per chord type, item and day.
#include "practice/statistics.hpp"

#include "practice/chords.hpp"

#include <algorithm>
#include <map>

namespace {

struct Tally {
    int attempts = 0;
    int correct = 0;
    std::vector<double> seconds;
    std::string name;

    void add(const AttemptRecord& row) {
        ++attempts;
        correct += row.correct ? 1 : 0;
        seconds.push_back(row.seconds);
    }
    GroupStats stats() const {
        return {name, attempts, correct, attempts > 0 ? double(correct) / attempts : 0,
                median(seconds)};
    }
};

} // namespace

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

PracticeStats compute_practice_statistics(const std::vector<AttemptRecord>& rows,
                                          std::int64_t now_ms) {
    PracticeStats stats;
    std::vector<Tally> types(PRACTICE_CHORD_TYPES.size());
    std::map<std::string, Tally> items;
    std::map<std::string, Tally> days;
    for (const AttemptRecord& row : rows) {
        if (row.kind != "akord")
            continue;
        ++stats.answers;
        if (const auto item = parse_practice_item_id(row.item))
            types[item->type].add(row);
        Tally& item = items[row.item];
        item.add(row);
        item.name = row.target;
        days[row.at.substr(0, 10)].add(row);
    }
    for (std::size_t t = 0; t < types.size(); ++t)
        if (types[t].attempts > 0) {
            types[t].name = PRACTICE_CHORD_TYPES[t].id;
            stats.types.push_back(types[t].stats());
        }
    for (const auto& [id, tally] : items)
        stats.weakest.push_back(tally.stats());
    std::stable_sort(stats.weakest.begin(), stats.weakest.end(),
                     [](const GroupStats& a, const GroupStats& b) {
                         if (a.accuracy != b.accuracy)
                             return a.accuracy < b.accuracy;
                         return a.median_seconds > b.median_seconds;
                     });
    if (stats.weakest.size() > 5)
        stats.weakest.resize(5);
    constexpr std::int64_t DAY_MS = 24 * 3600'000LL;
    for (int back = STATISTICS_DAYS - 1; back >= 0; --back) {
        DayStats day;
        day.date = utc_iso8601(now_ms - back * DAY_MS).substr(0, 10);
        if (const auto found = days.find(day.date); found != days.end()) {
            const GroupStats g = found->second.stats();
            day.attempts = g.attempts;
            day.accuracy = g.accuracy;
            day.median_seconds = g.median_seconds;
        }
        stats.days.push_back(day);
    }
    return stats;
}
