// Leitner boxes: how answers move an item, and which target comes next, on a hand-moved clock.
#include "practice/scheduler.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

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

// A missed item comes back after two other targets, ahead of overdue reviews and new items, and
// then follows its box; several misses in a row each come back in turn.
TEST(PracticeScheduler, AMissedItemComesBackWithinThreeTargets) {
    PracticeScheduler scheduler(5);
    scheduler.setPool(triads());
    // Overdue reviews and room for new items: without the repeat, these would come first.
    std::map<std::string, ItemSchedule> schedules;
    for (int root = 0; root < 8; ++root)
        schedules[practice_item_id(item(root, "m"))] = {3, T0 - (root + 1) * MINUTE, 2, T0};
    scheduler.setSchedules(schedules);

    std::int64_t now = T0;
    std::string previous;
    std::vector<std::string> targets;
    std::vector<bool> repeats;
    // Misses the 1st, 2nd and 3rd targets and the 7th; answers the rest quickly.
    for (int n = 1; n <= 14; ++n) {
        const auto target = scheduler.next(now, previous);
        ASSERT_TRUE(target);
        previous = practice_item_id(*target);
        targets.push_back(previous);
        repeats.push_back(scheduler.repeating());
        const bool miss = n <= 3 || n == 7;
        scheduler.answered(*target, !miss, 1.0, now);
        now += 1000;
    }
    const auto at = [&](int n) { return targets[n - 1]; };
    EXPECT_EQ(at(4), at(1));
    EXPECT_EQ(at(5), at(2));
    EXPECT_EQ(at(6), at(3));
    EXPECT_EQ(at(10), at(7));
    for (int n = 1; n <= 14; ++n)
        EXPECT_EQ(repeats[n - 1], n == 4 || n == 5 || n == 6 || n == 10) << n;
    // Answered right on its return, the item follows its schedule: box 2, a minute away.
    const ItemSchedule& back = scheduler.schedules().at(at(10));
    EXPECT_EQ(back.box, 2);
    EXPECT_EQ(std::count(targets.begin() + 10, targets.end(), at(10)), 0);
}

// Whatever the pattern of misses, no missed item waits more than three other targets.
TEST(PracticeScheduler, NoMissWaitsMoreThanThreeTargets) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        PracticeScheduler scheduler(seed);
        scheduler.setPool(triads());
        std::mt19937 coin(static_cast<unsigned>(seed));
        std::int64_t now = T0;
        std::string previous;
        std::map<std::string, int> waiting; // missed item -> targets since
        for (int n = 0; n < 300; ++n) {
            const auto target = scheduler.next(now, previous);
            ASSERT_TRUE(target);
            previous = practice_item_id(*target);
            waiting.erase(previous);
            for (auto& [id, since] : waiting)
                ASSERT_LE(++since, 3) << id << " seed " << seed << " target " << n;
            const bool miss = coin() % 3 == 0;
            if (miss)
                waiting[previous] = 0;
            scheduler.answered(*target, !miss, miss ? 9.0 : 1.0, now);
            now += 2000;
        }
    }
}

// Each way a chord is asked has its own schedule; the chord just asked does not come straight
// back asked another way while another chord is drilled, and a lone chord alternates its ways.
TEST(PracticeScheduler, WaysOfAskingScheduledApartAndNotStraightAfterTheirChord) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        PracticeScheduler scheduler(seed);
        scheduler.setPool(practice_pool({"", "m"}, {0, 7}, false, {ASK_NAME, ASK_NOTES, ASK_EAR}));
        std::int64_t now = T0;
        std::string previous;
        std::set<int> ways;
        for (int n = 0; n < 40; ++n) {
            const auto target = scheduler.next(now, previous);
            ASSERT_TRUE(target);
            PracticeItem chord = *target;
            chord.ask = ASK_NAME;
            if (!previous.empty()) {
                PracticeItem before = *parse_practice_item_id(previous);
                before.ask = ASK_NAME;
                EXPECT_NE(chord, before) << "seed " << seed << " target " << n;
            }
            ways.insert(target->ask);
            const ItemSchedule schedule = scheduler.answered(*target, true, 2.0, now);
            EXPECT_EQ(scheduler.schedules().at(practice_item_id(*target)), schedule);
            previous = practice_item_id(*target);
            now += MINUTE;
        }
        EXPECT_EQ(ways, (std::set<int>{ASK_NAME, ASK_NOTES, ASK_EAR})) << seed;
        // Twelve items, each with its own schedule under its own id.
        EXPECT_EQ(scheduler.schedules().size(), 12u);
        EXPECT_TRUE(scheduler.schedules().count("C:dur:0:nuty"));
        EXPECT_TRUE(scheduler.schedules().count("G:m:0:sluch"));
    }
    // One chord asked two ways: it alternates them rather than repeat one.
    PracticeScheduler lone(3);
    lone.setPool(practice_pool({""}, {0}, false, {ASK_NAME, ASK_NOTES}));
    std::string previous;
    for (int n = 0; n < 6; ++n) {
        const auto target = lone.next(T0 + n * MINUTE, previous);
        ASSERT_TRUE(target);
        EXPECT_NE(practice_item_id(*target), previous);
        lone.answered(*target, true, 2.0, T0 + n * MINUTE);
        previous = practice_item_id(*target);
    }
}
