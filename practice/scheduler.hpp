// Spaced repetition of practice items in Leitner boxes: which target comes next, and how an
// answer moves its item. Pure apart from its seeded generator; main thread only.
#pragma once

#include "practice/chords.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Box 1 (new or missed) is due at once; each later box waits longer.
inline constexpr std::array<std::int64_t, 5> LEITNER_INTERVALS_MS = {
    0, 60'000, 10 * 60'000, 24 * 3600'000LL, 3 * 24 * 3600'000LL};
// At most this many items sit in box 1 before an unseen item is introduced.
inline constexpr int MAX_LEARNING_ITEMS = 3;
// A missed item comes back after this many other targets, before anything else is due.
inline constexpr int REPEAT_AFTER_TARGETS = 2;

// The schedule of one item, stored in the progress database.
struct ItemSchedule {
    int box = 1;              // 1..5
    std::int64_t due_ms = 0;  // ms since the epoch
    int reviews = 0;          // answers given
    std::int64_t last_ms = 0; // time of the last answer
    friend bool operator==(const ItemSchedule&, const ItemSchedule&) = default;
};

// A right answer faster than this (seconds) moves the item on: one second more per chord tone.
double quick_answer_seconds(int chord_size);

// The schedule after an answer. `previous` is empty for an item never answered; `clean` is true
// when the item was answered without a miss.
ItemSchedule schedule_after_answer(const std::optional<ItemSchedule>& previous, bool clean,
                                   double seconds, int chord_size, std::int64_t now_ms);

class PracticeScheduler {
public:
    explicit PracticeScheduler(std::uint64_t seed) : random_(seed) {}

    // The items drilled now; schedules of items outside the pool are kept.
    void setPool(std::vector<PracticeItem> pool) { pool_ = std::move(pool); }
    const std::vector<PracticeItem>& pool() const { return pool_; }
    // Schedules read back from the database, by item id.
    void setSchedules(std::map<std::string, ItemSchedule> schedules) {
        schedules_ = std::move(schedules);
    }
    const std::map<std::string, ItemSchedule>& schedules() const { return schedules_; }
    // Sets the schedule of an item graded elsewhere (a progression in a key).
    void setSchedule(const std::string& id, const ItemSchedule& schedule) {
        schedules_[id] = schedule;
    }

    // The next target, never `previous_id` while the pool has another item: a missed item once
    // REPEAT_AFTER_TARGETS others have been shown since its miss, the longest waiting first;
    // else an overdue review (box 2 and up), most overdue first; else an unseen item, picked at
    // random, while fewer than MAX_LEARNING_ITEMS sit in box 1; else the seen item due earliest.
    std::optional<PracticeItem> next(std::int64_t now_ms, const std::string& previous_id);
    // The last target next() gave is a missed item brought back.
    bool repeating() const { return repeating_; }

    // Records an answer and returns the item's new schedule; an answer with a miss queues the
    // item to come back soon.
    ItemSchedule answered(const PracticeItem& item, bool clean, double seconds,
                          std::int64_t now_ms);
    // The items come next, in this order, before anything else (the chords a session missed,
    // drilled at once).
    void drillFirst(const std::vector<PracticeItem>& items);
    // Forgets every schedule and queued repeat (a fresh start).
    void clear() {
        schedules_.clear();
        repeats_.clear();
        repeating_ = false;
    }

private:
    // next() without the repeats.
    std::optional<PracticeItem> choose(std::int64_t now_ms, const std::string& previous_id);

    std::vector<PracticeItem> pool_;
    std::map<std::string, ItemSchedule> schedules_;
    // Missed items waiting to come back, with the other targets shown since the miss.
    struct Repeat {
        PracticeItem item;
        int others = 0;
    };
    std::vector<Repeat> repeats_;
    bool repeating_ = false;
    std::mt19937_64 random_;
};
