// Leitner boxes: choosing the next target and moving an item after its answer.
#include "practice/scheduler.hpp"

#include <algorithm>

namespace {

// The chord an id names, whatever way it is asked: a chord just answered is not asked again
// another way at once, while its notes are still in the ear and under the hand.
std::string chord_of(const std::string& id) {
    std::optional<PracticeItem> item = parse_practice_item_id(id);
    if (!item)
        return id;
    item->ask = ASK_NAME;
    return practice_item_id(*item);
}

} // namespace

double quick_answer_seconds(int chord_size) {
    return 1.0 + chord_size;
}

ItemSchedule schedule_after_answer(const std::optional<ItemSchedule>& previous, bool clean,
                                   double seconds, int chord_size, std::int64_t now_ms) {
    ItemSchedule next = previous.value_or(ItemSchedule{});
    if (!clean)
        next.box = 1;
    else if (seconds < quick_answer_seconds(chord_size))
        next.box = std::min<int>(next.box + 1, LEITNER_INTERVALS_MS.size());
    next.box = std::clamp<int>(next.box, 1, LEITNER_INTERVALS_MS.size());
    next.due_ms = now_ms + LEITNER_INTERVALS_MS[next.box - 1];
    next.reviews += 1;
    next.last_ms = now_ms;
    return next;
}

std::optional<PracticeItem> PracticeScheduler::next(std::int64_t now_ms,
                                                    const std::string& previous_id) {
    std::optional<PracticeItem> chosen = choose(now_ms, previous_id);
    repeating_ = false;
    // The longest waiting repeat whose turn has come; at most one miss is queued per target, so
    // no repeat waits past its turn behind another.
    auto due = repeats_.end();
    for (auto it = repeats_.begin(); it != repeats_.end(); ++it)
        if (it->others >= REPEAT_AFTER_TARGETS && practice_item_id(it->item) != previous_id &&
            std::find(pool_.begin(), pool_.end(), it->item) != pool_.end() &&
            (due == repeats_.end() || it->others > due->others))
            due = it;
    if (due != repeats_.end()) {
        chosen = due->item;
        repeating_ = true;
    }
    // A repeat chosen for any reason has come back; the others have waited one more target.
    if (!chosen)
        return chosen;
    for (auto it = repeats_.begin(); it != repeats_.end();) {
        if (it->item == *chosen) {
            repeating_ = true;
            it = repeats_.erase(it);
        } else {
            ++it->others;
            ++it;
        }
    }
    return chosen;
}

std::optional<PracticeItem> PracticeScheduler::choose(std::int64_t now_ms,
                                                      const std::string& previous_id) {
    struct Seen {
        PracticeItem item;
        ItemSchedule schedule;
    };
    std::vector<Seen> seen;
    std::vector<PracticeItem> unseen;
    int learning = 0;
    const std::string previous_chord = chord_of(previous_id);
    const bool other_chords =
        std::any_of(pool_.begin(), pool_.end(), [&](const PracticeItem& item) {
            return chord_of(practice_item_id(item)) != previous_chord;
        });
    for (const PracticeItem& item : pool_) {
        const std::string id = practice_item_id(item);
        const auto found = schedules_.find(id);
        if (found != schedules_.end() && found->second.box <= 1)
            ++learning;
        if ((pool_.size() > 1 && id == previous_id) ||
            (other_chords && chord_of(id) == previous_chord))
            continue;
        if (found == schedules_.end())
            unseen.push_back(item);
        else
            seen.push_back({item, found->second});
    }
    // Earliest due first; equal times go to the item answered longest ago, then pool order.
    const auto earlier = [](const Seen& a, const Seen& b) {
        if (a.schedule.due_ms != b.schedule.due_ms)
            return a.schedule.due_ms < b.schedule.due_ms;
        return a.schedule.last_ms < b.schedule.last_ms;
    };
    std::optional<Seen> review;
    for (const Seen& s : seen)
        if (s.schedule.box > 1 && s.schedule.due_ms <= now_ms && (!review || earlier(s, *review)))
            review = s;
    if (review)
        return review->item;
    if (!unseen.empty() && (learning < MAX_LEARNING_ITEMS || seen.empty()))
        return unseen[random_() % unseen.size()];
    if (seen.empty())
        return std::nullopt;
    return std::min_element(seen.begin(), seen.end(), earlier)->item;
}

ItemSchedule PracticeScheduler::answered(const PracticeItem& item, bool clean, double seconds,
                                         std::int64_t now_ms) {
    const std::string id = practice_item_id(item);
    const auto found = schedules_.find(id);
    const std::optional<ItemSchedule> previous =
        found == schedules_.end() ? std::nullopt : std::optional<ItemSchedule>(found->second);
    const ItemSchedule next =
        schedule_after_answer(previous, clean, seconds, practice_chord_size(item), now_ms);
    schedules_[id] = next;
    if (!clean)
        repeats_.push_back({item, 0});
    return next;
}

void PracticeScheduler::drillFirst(const std::vector<PracticeItem>& items) {
    // As repeats whose turn came long ago, the first waiting longest.
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::erase_if(repeats_, [&](const Repeat& repeat) { return repeat.item == items[i]; });
        repeats_.push_back({items[i], REPEAT_AFTER_TARGETS + static_cast<int>(items.size() - i)});
    }
}
