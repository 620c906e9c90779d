// The progression drill's grade: how fluently a progression is played through in a key, the
// Leitner box that grade gives it, and which slow progression comes back next. Pure; main thread.
#pragma once

#include "practice/scheduler.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// In tempo a change is in time when it lands within this share of a beat of its bar's first
// beat: a quarter, half the margin at which it counts as late.
inline constexpr std::int64_t IN_TIME_BEAT_DIVISOR = 4;

// A change faster than this (seconds) is fluent: half of quick_answer_seconds, because the next
// chord of a progression is known and only the hand has to find it (2 s for a triad).
double quick_change_seconds(int chord_size);

// One change graded: how slow it was in ms (the change time, or in tempo the distance from the
// bar's first beat either way) and whether it was fluent (quick and without a miss).
struct ChangeGrade {
    std::int64_t slowness_ms = 0;
    bool fluent = true;
};
ChangeGrade grade_change_time(double seconds, int chord_size, bool clean);
ChangeGrade grade_change_offset(int offset_ms, int bpm, bool clean);

// A progression played through in a key: its slowest change, fluent when every change was and
// no chord of it was missed.
struct ProgressionGrade {
    std::int64_t slowest_ms = 0;
    bool fluent = true;
    void add(const ChangeGrade& change);
    friend bool operator==(const ProgressionGrade&, const ProgressionGrade&) = default;
};

// The schedule's id of a progression in a key: "I-IV-V-I@F-dur", in tempo with its beats a
// minute, "I-IV-V-I@F-dur@60" (playing in time is a skill of its own).
std::string progression_item_id(std::string_view progression, std::string_view key, int bpm);

// The schedule after a progression played through. Fluent: up a box, due after the box's
// interval (as a quick right answer in the chord drill). Not fluent: box 1, due at once, the due
// time set back by the slowest change, so that the file itself keeps how slow it was.
ItemSchedule schedule_after_progression(const std::optional<ItemSchedule>& previous,
                                        const ProgressionGrade& grade, std::int64_t now_ms);

// How slow a progression waiting to come back was (its slowest change, ms); none when it does
// not wait (played fluently last time).
std::optional<std::int64_t> waiting_slowness(const ItemSchedule& schedule);

// Which of `candidates` (ids in the drill's order) comes back: the slowest of those waiting;
// a tie goes to the one played longest ago, then to the earlier in the list. None when none waits.
std::optional<std::size_t> choose_comeback(const std::vector<std::string>& candidates,
                                           const std::map<std::string, ItemSchedule>& schedules);

// Why a progression comes back, from how slow it was: "najwolniejsza zmiana: 2.6 s", in tempo
// "najdalej od taktu: 350 ms", or when every change was quick "z błędem" (a chord was missed);
// `polish` false gives the console's ASCII ("z bledem").
std::string comeback_reason(std::int64_t slowness_ms, int bpm, int chord_size, bool polish);
