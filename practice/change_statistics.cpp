// Grouping of the change rows; the median is the statistics screen's own.
#include "practice/change_statistics.hpp"

#include "practice/statistics.hpp"
#include "practice/tempo.hpp"
#include "theory/harmony.hpp"
#include "theory/voice_leading.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Sums up change rows per progression in two ways: timing against the beat, split further by
// tempo, and how often the voices moved as little as possible. Rows without the needed values are
// skipped before their group is created, so no group is empty when its median or share is taken.
// Both results end up in the progression table's order.
std::string progression_of(const std::string& item) {
    // Cuts at the last colon, so "a:b:3" gives "a:b"; a name without a colon is kept whole.
    return item.substr(0, item.rfind(':'));
}

// Table order first, then names no longer in the table, alphabetically.
int table_place(const std::string& name) {
    for (std::size_t i = 0; i < PROGRESSIONS.size(); ++i)
        if (PROGRESSIONS[i].name == name)
            return static_cast<int>(i);
    // Unknown names share the place after the last entry, which leaves the comparison to the names
    // themselves.
    return static_cast<int>(PROGRESSIONS.size());
}

bool in_table_order(const std::string& a, const std::string& b) {
    const int pa = table_place(a);
    const int pb = table_place(b);
    return pa != pb ? pa < pb : a < b;
}

} // namespace

std::vector<TempoOffsetStats> tempo_offset_statistics(const std::vector<ChangeRecord>& rows) {
    std::map<std::pair<std::string, int>, std::vector<double>> offsets;
    for (const ChangeRecord& row : rows)
        if (row.tempo_bpm > 0 && row.offset_ms)
            offsets[{progression_of(row.item), row.tempo_bpm}].push_back(*row.offset_ms);
    std::vector<TempoOffsetStats> stats;
    for (auto& [group, values] : offsets) {
        TempoOffsetStats s;
        s.progression = group.first;
        s.bpm = group.second;
        s.changes = static_cast<int>(values.size());
        // The cast drops the fraction, so 80.9 ms is judged as 80.
        s.off_beat = static_cast<int>(std::count_if(values.begin(), values.end(), [&](double v) {
            return offset_is_off_beat(static_cast<int>(v), s.bpm);
        }));
        // Comes last because the values are moved away here; the counts above still need them.
        s.median_offset_ms = median(std::move(values));
        stats.push_back(std::move(s));
    }
    std::stable_sort(stats.begin(), stats.end(),
                     [](const TempoOffsetStats& a, const TempoOffsetStats& b) {
                         if (a.progression != b.progression)
                             return in_table_order(a.progression, b.progression);
                         return a.bpm < b.bpm;
                     });
    return stats;
}

std::vector<LeastMovementStats> least_movement_statistics(const std::vector<ChangeRecord>& rows) {
    std::map<std::string, LeastMovementStats> groups;
    for (const ChangeRecord& row : rows) {
        if (!row.voice_distance || !row.voice_least)
            continue;
        LeastMovementStats& s = groups[progression_of(row.item)];
        ++s.changes;
        if (voice_leading_is_least(*row.voice_distance, *row.voice_least))
            ++s.at_least;
    }
    std::vector<LeastMovementStats> stats;
    for (auto& [name, s] : groups) {
        s.progression = name;
        // Three least movements in four changes give 0.75; changes is at least 1 in each group.
        s.share = static_cast<double>(s.at_least) / s.changes;
        stats.push_back(s);
    }
    std::stable_sort(stats.begin(), stats.end(),
                     [](const LeastMovementStats& a, const LeastMovementStats& b) {
                         return in_table_order(a.progression, b.progression);
                     });
    return stats;
}
