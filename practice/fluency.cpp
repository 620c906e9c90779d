// Fluency grades and the choice of the progression that comes back.
#include "practice/fluency.hpp"

#include "ui/i18n.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

double quick_change_seconds(int chord_size) {
    return quick_answer_seconds(chord_size) / 2;
}

ChangeGrade grade_change_time(double seconds, int chord_size, bool clean) {
    // Adding 0.5 before truncating rounds to the nearest millisecond, so 2.6004 s is stored as
    // 2600, and a negative time as 0. The fluent test uses the unrounded seconds and is strict: a
    // triad changed in exactly 2 s is not fluent.
    const auto ms = static_cast<std::int64_t>(std::max(seconds, 0.0) * 1000 + 0.5);
    return {ms, clean && seconds < quick_change_seconds(chord_size)};
}

ChangeGrade grade_change_offset(int offset_ms, int bpm, bool clean) {
    // Widening first lets even the smallest int have an absolute value, and keeps the product
    // below in 64 bits. At 60 beats a minute 250 ms gives 250 * 60 * 4 = 60000, still in time; 251
    // ms is not.
    const std::int64_t off = std::llabs(static_cast<std::int64_t>(offset_ms));
    // In whole ms times beats a minute, as offset_is_off_beat judges: a beat is 60000 units.
    return {off, clean && bpm > 0 && off * bpm * IN_TIME_BEAT_DIVISOR <= 60'000};
}

void ProgressionGrade::add(const ChangeGrade& change) {
    slowest_ms = std::max(slowest_ms, change.slowness_ms);
    fluent = fluent && change.fluent;
}

std::string progression_item_id(std::string_view progression, std::string_view key, int bpm) {
    std::string id(progression);
    id += '@';
    id += key;
    if (bpm > 0) {
        id += '@';
        id += std::to_string(bpm);
    }
    return id;
}

ItemSchedule schedule_after_progression(const std::optional<ItemSchedule>& previous,
                                        const ProgressionGrade& grade, std::int64_t now_ms) {
    ItemSchedule next = previous.value_or(ItemSchedule{});
    if (grade.fluent) {
        // The clamp keeps box - 1 a valid index into the intervals; a progression already in the
        // last box stays there and gets that interval again.
        next.box = std::clamp<int>(next.box + 1, 1, LEITNER_INTERVALS_MS.size());
        next.due_ms = now_ms + LEITNER_INTERVALS_MS[next.box - 1];
    } else {
        next.box = 1;
        // With now_ms 1000000 and a slowest change of 2600, due_ms becomes 997400.
        // waiting_slowness subtracts it from last_ms to get 2600 back, so last_ms must be set from
        // the same now_ms.
        next.due_ms = now_ms - std::max<std::int64_t>(grade.slowest_ms, 0);
    }
    next.reviews += 1;
    next.last_ms = now_ms;
    return next;
}

std::optional<std::int64_t> waiting_slowness(const ItemSchedule& schedule) {
    if (schedule.box > 1 || schedule.reviews == 0)
        return std::nullopt;
    // A due time after the last playing would make the difference negative; it counts as 0.
    return std::max<std::int64_t>(schedule.last_ms - schedule.due_ms, 0);
}

std::optional<std::size_t> choose_comeback(const std::vector<std::string>& candidates,
                                           const std::map<std::string, ItemSchedule>& schedules) {
    std::optional<std::size_t> chosen;
    std::int64_t chosen_slowness = 0;
    std::int64_t chosen_last = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto found = schedules.find(candidates[i]);
        if (found == schedules.end())
            continue;
        const std::optional<std::int64_t> slowness = waiting_slowness(found->second);
        if (!slowness)
            continue;
        const std::int64_t last = found->second.last_ms;
        // Both comparisons are strict, so on a full tie the candidate found first stays chosen.
        if (!chosen || *slowness > chosen_slowness ||
            (*slowness == chosen_slowness && last < chosen_last)) {
            chosen = i;
            chosen_slowness = *slowness;
            chosen_last = last;
        }
    }
    return chosen;
}

std::string comeback_reason(std::int64_t slowness_ms, int bpm, int chord_size, bool polish) {
    // Passing clean as true grades the slowness alone. If that comes out fluent, only a miss can
    // have held the progression back, and the last line says so: untimed, a triad at 2600 ms is
    // reported as slow, at 1500 ms as missed.
    if (bpm > 0 && !grade_change_offset(static_cast<int>(slowness_ms), bpm, true).fluent)
        return (polish ? _("najdalej od taktu: ") : "najdalej od taktu: ") +
               std::to_string(slowness_ms) + " ms";
    if (bpm <= 0 && !grade_change_time(slowness_ms / 1000.0, chord_size, true).fluent) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", slowness_ms / 1000.0);
        if (polish) // the window's text, in its language and with its decimal separator
            return _("najwolniejsza zmiana: ") + format_decimal(slowness_ms / 1000.0, 1) + " s";
        return std::string("najwolniejsza zmiana: ") + seconds + " s";
    }
    return polish ? _("z błędem") : "z bledem";
}
