// Accuracy and median times per chord type, item and day.
#include "practice/statistics.hpp"

#include "practice/chords.hpp"
#include "theory/harmony.hpp"

#include <algorithm>
#include <map>

namespace {

// Sums attempt rows into grouped figures for the statistics screen. The two compute functions each
// pass once over the rows, skip those of another kind and feed each remaining row to tallies kept
// by group and by day. Only after the pass are tallies turned into GroupStats, and a group's name
// must be set before that, since add() leaves it alone. Day tallies go through last_days, which
// lays them on a fixed run of dates ending at now_ms. Nothing is kept between calls.
struct Tally {
    int attempts = 0;
    int correct = 0;
    std::vector<double> seconds;
    std::string name;

    // `timed`: the row's seconds count towards the median.
    void add(const AttemptRecord& row, bool timed = true) {
        // Attempts and correct answers count even for an untimed row, so `seconds` may hold fewer
        // entries than `attempts`; a group with only untimed rows gets median 0.
        ++attempts;
        correct += row.correct ? 1 : 0;
        if (timed)
            seconds.push_back(row.seconds);
    }
    GroupStats stats() const {
        return {name, attempts, correct, attempts > 0 ? double(correct) / attempts : 0,
                median(seconds)};
    }
};

// Must be 64-bit: 29 days back is 2,505,600,000 ms, more than a 32-bit int holds.
constexpr std::int64_t DAY_MS = 24 * 3600'000LL;

// Looks each date up by text, so the map's keys must have the form of utc_iso8601's first ten
// characters. Tallies outside the window are dropped, and a date without one keeps its zeros.
std::vector<DayStats> last_days(const std::map<std::string, Tally>& days, std::int64_t now_ms) {
    std::vector<DayStats> result;
    for (int back = STATISTICS_DAYS - 1; back >= 0; --back) {
        DayStats day;
        day.date = utc_iso8601(now_ms - back * DAY_MS).substr(0, 10);
        if (const auto found = days.find(day.date); found != days.end()) {
            const GroupStats g = found->second.stats();
            day.attempts = g.attempts;
            day.accuracy = g.accuracy;
            day.median_seconds = g.median_seconds;
        }
        result.push_back(day);
    }
    return result;
}

} // namespace

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 4, 9 has mid 2 and
// gives (2 + 4) / 2 = 3.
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
        // An id that does not parse still counts in the answers, items and days, but under no
        // chord type.
        const auto parsed = parse_practice_item_id(row.item);
        if (parsed)
            types[parsed->type].add(row);
        Tally& item = items[row.item];
        item.add(row);
        // A chord asked another way than by its name is an item of its own; its way is named.
        item.name = row.target;
        if (parsed && parsed->ask != ASK_NAME)
            item.name += std::string(" (") + PRACTICE_ASK_CAPTIONS[parsed->ask] + ")";
        days[row.at.substr(0, 10)].add(row);
    }
    for (std::size_t t = 0; t < types.size(); ++t)
        if (types[t].attempts > 0) {
            types[t].name = PRACTICE_CHORD_TYPES[t].id;
            stats.types.push_back(types[t].stats());
        }
    // The map yields items in id order, and the stable sort below keeps that order where accuracy
    // and median are both equal.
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
    stats.days = last_days(days, now_ms);
    return stats;
}

ProgressionStatistics compute_progression_statistics(const std::vector<AttemptRecord>& rows,
                                                     std::int64_t now_ms) {
    ProgressionStatistics stats;
    std::map<std::string, Tally> overall;
    std::map<std::string, std::map<std::string, Tally>> keys;
    std::map<std::string, Tally> days;
    std::vector<ChangeRecord> changes;
    for (const AttemptRecord& row : rows) {
        if (row.kind != "progresja")
            continue;
        ++stats.answers;
        // Either measurement is enough to pass the row on; a missing tempo goes in as 0.
        if (row.offset_ms || row.voice_distance)
            changes.push_back({row.item, row.tempo_bpm.value_or(0), row.offset_ms,
                               row.voice_distance, row.voice_least});
        // "ii-V-I:2": the name, and the place of the chord in the progression.
        const std::size_t colon = row.item.rfind(':');
        // "ii-V-I:2" gives "ii-V-I" and a timed change, "ii-V-I:1" the same name untimed. Without
        // a colon, substr takes the whole item and the row is untimed.
        const std::string name = row.item.substr(0, colon);
        const bool change = colon != std::string::npos && row.item.substr(colon + 1) != "1";
        overall[name].add(row, change);
        keys[name][row.key_name.value_or("?")].add(row, change);
        days[row.at.substr(0, 10)].add(row, change);
    }
    // Table order first, then any name no longer in the table.
    std::vector<std::string> names;
    for (const Progression& progression : PROGRESSIONS)
        if (overall.count(std::string(progression.name)) > 0)
            names.emplace_back(progression.name);
    for (const auto& [name, tally] : overall)
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    for (const std::string& name : names) {
        ProgressionStats progression;
        overall[name].name = name;
        progression.overall = overall[name].stats();
        for (auto& [key, tally] : keys[name]) {
            tally.name = key;
            progression.keys.push_back(tally.stats());
        }
        // Sorted by time alone, unlike the weakest items; equal medians stay in the map's key
        // order.
        std::stable_sort(progression.keys.begin(), progression.keys.end(),
                         [](const GroupStats& a, const GroupStats& b) {
                             return a.median_seconds > b.median_seconds;
                         });
        stats.progressions.push_back(std::move(progression));
    }
    stats.days = last_days(days, now_ms);
    stats.tempo = tempo_offset_statistics(changes);
    stats.voice_leading = least_movement_statistics(changes);
    return stats;
}
