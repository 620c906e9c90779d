// Leitner boxes: how answers move an item, and which target comes next, on a hand-moved clock.
#include "practice/scheduler.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr std::int64_t T0 = 1'800'000'000'000; // ms since the epoch
constexpr std::int64_t MINUTE = 60'000;

PracticeItem item(int root, const char* suffix, int inversion = 0) {
    return {root, practice_type_index(suffix), inversion};
}

std::vector<PracticeItem> triads() {
    std::vector<PracticeItem> pool;
    for (int root = 0; root < 12; ++root) {
        pool.push_back(item(root, ""));
        pool.push_back(item(root, "m"));
    }
    return pool;
}

} // namespace

TEST(ScheduleAfterAnswer, QuickMovesOnSlowStaysMissGoesBack) {
    struct Case {
        const char* what;
        std::optional<ItemSchedule> before;
        bool clean;
        double seconds;
        int size;
        int box;
        std::int64_t wait_ms;
    };
    const ItemSchedule box3{3, T0 - 1, 4, T0 - 10 * MINUTE};
    const ItemSchedule box5{5, T0, 9, T0 - MINUTE};
    const Case cases[] = {
        {"new, quick", std::nullopt, true, 1.0, 3, 2, MINUTE},
        {"new, slow", std::nullopt, true, 4.0, 3, 1, 0},
        {"new, missed", std::nullopt, false, 1.0, 3, 1, 0},
        {"box 3, quick", box3, true, 3.9, 3, 4, 24 * 60 * MINUTE},
        {"box 3, slow", box3, true, 4.5, 3, 3, 10 * MINUTE},
        {"box 3, missed", box3, false, 0.5, 3, 1, 0},
        {"a 5-note chord may take longer", box3, true, 5.5, 5, 4, 24 * 60 * MINUTE},
        {"box 5 stays in box 5", box5, true, 1.0, 3, 5, 3 * 24 * 60 * MINUTE},
    };
    for (const Case& c : cases) {
        const ItemSchedule after = schedule_after_answer(c.before, c.clean, c.seconds, c.size, T0);
        EXPECT_EQ(after.box, c.box) << c.what;
        EXPECT_EQ(after.due_ms, T0 + c.wait_ms) << c.what;
        EXPECT_EQ(after.last_ms, T0) << c.what;
        EXPECT_EQ(after.reviews, c.before ? c.before->reviews + 1 : 1) << c.what;
    }
}

// A learner who answers everything slowly keeps three items in box 1 and never meets a fourth;
// targets never repeat back to back.
TEST(PracticeScheduler, IntroducesAFewNewItemsAndNeverRepeatsATarget) {
    PracticeScheduler scheduler(7);
    scheduler.setPool(triads());
    std::set<std::string> met;
    std::string previous;
    std::int64_t now = T0;
    for (int i = 0; i < 30; ++i) {
        const auto next = scheduler.next(now, previous);
        ASSERT_TRUE(next);
        const std::string id = practice_item_id(*next);
        EXPECT_NE(id, previous) << i;
        met.insert(id);
        scheduler.answered(*next, true, 10.0, now);
        previous = id;
        now += 5000;
    }
    EXPECT_EQ(met.size(), static_cast<std::size_t>(MAX_LEARNING_ITEMS));

    // Quick answers move items on, so new ones keep coming.
    for (int i = 0; i < 30; ++i) {
        const auto next = scheduler.next(now, previous);
        ASSERT_TRUE(next);
        scheduler.answered(*next, true, 1.0, now);
        met.insert(practice_item_id(*next));
        previous = practice_item_id(*next);
        now += 1000;
    }
    EXPECT_GT(met.size(), 10u);
}

TEST(PracticeScheduler, OverdueReviewsComeFirstMostOverdueFirst) {
    PracticeScheduler scheduler(1);
    scheduler.setPool(triads());
    const PracticeItem c = item(0, ""), am = item(9, "m"), g = item(7, "");
    scheduler.setSchedules({
        {practice_item_id(c), {2, T0 - 5 * MINUTE, 1, T0 - 6 * MINUTE}},
        {practice_item_id(am), {3, T0 - 9 * MINUTE, 2, T0 - 20 * MINUTE}},
        {practice_item_id(g), {4, T0 + MINUTE, 3, T0 - 60 * MINUTE}},
    });
    EXPECT_EQ(scheduler.next(T0, ""), am);
    EXPECT_EQ(scheduler.next(T0, practice_item_id(am)), c);
    // Nothing overdue and nothing in box 1: a new item.
    const auto fresh = scheduler.next(T0 - 10 * MINUTE, "");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(*fresh != c && *fresh != am && *fresh != g);
}

TEST(PracticeScheduler, BoxOneItemsTakeTurnsWhenNoNewItemMayCome) {
    PracticeScheduler scheduler(3);
    const PracticeItem a = item(0, ""), b = item(2, "m"), c = item(4, "m"), d = item(5, "");
    scheduler.setPool({a, b, c, d});
    scheduler.setSchedules({
        {practice_item_id(a), {1, T0 - 3000, 1, T0 - 3000}},
        {practice_item_id(b), {1, T0 - 9000, 1, T0 - 9000}},
        {practice_item_id(c), {1, T0 - 6000, 1, T0 - 6000}},
    });
    EXPECT_EQ(scheduler.next(T0, ""), b); // answered longest ago; d must wait
    EXPECT_EQ(scheduler.next(T0, practice_item_id(b)), c);
}

TEST(PracticeScheduler, SameSeedSameTargetsAndOneItemRepeats) {
    const auto run = [](std::uint64_t seed) {
        PracticeScheduler scheduler(seed);
        scheduler.setPool(triads());
        std::vector<std::string> ids;
        std::string previous;
        for (int i = 0; i < 20; ++i) {
            const auto next = scheduler.next(T0 + i * 4000, previous);
            scheduler.answered(*next, i % 3 != 0, 2.0, T0 + i * 4000);
            ids.push_back(previous = practice_item_id(*next));
        }
        return ids;
    };
    EXPECT_EQ(run(42), run(42));
    EXPECT_NE(run(42), run(43));

    PracticeScheduler single(5);
    single.setPool({item(3, "7")});
    EXPECT_EQ(single.next(T0, "D#:7:0"), item(3, "7"));
    single.setPool({});
    EXPECT_FALSE(single.next(T0, ""));
}
