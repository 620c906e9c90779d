// Two hands: the split with notes either side of it, each hand judged on its own, and the hint of
// each part played back as right.
#include "practice/hands.hpp"

#include <gtest/gtest.h>

namespace {

// Roots are pitch classes with C as 0, and the last field keeps the chord uninverted. The type is
// looked up by suffix, so the cases don't depend on the order of the type table.
PracticeItem chord(int root, const char* suffix) {
    return {root, practice_type_index(suffix), 0};
}

} // namespace

TEST(Hands, TheSplitKeyAndBelowAreTheLeftHand) {
    struct Case {
        std::set<int> notes;
        int split;
        std::set<int> left;
        std::set<int> right;
    };
    // The split is inclusive on the left: with 53, note 53 goes left and 54 goes right. A side
    // without notes comes back as an empty set.
    const Case cases[] = {
        {{52, 53, 54}, 53, {52, 53}, {54}}, {{36, 48, 64, 67}, 53, {36, 48}, {64, 67}},
        {{60, 64}, 53, {}, {60, 64}},       {{40, 45}, 53, {40, 45}, {}},
        {{59, 60, 61}, 60, {59, 60}, {61}}, {{}, 53, {}, {}},
    };
    for (const Case& c : cases) {
        const Hands hands = split_hands(c.notes, c.split);
        EXPECT_EQ(hands.left, c.left) << testing::PrintToString(c.notes);
        EXPECT_EQ(hands.right, c.right) << testing::PrintToString(c.notes);
    }
}

TEST(Hands, EachHandJudgedOnItsOwn) {
    using P = HandsPart;
    struct Case {
        PracticeItem target;
        HandsPart part;
        std::set<int> notes;
        bool right;
        // Empty when both hands are right; otherwise it reports on both, including the one that
        // did well.
        const char* text;
    };
    // Octaves don't count within a hand: C doubled as 36 and 48 is a fine bass, and E G C is a
    // fine right-hand C chord although its root is on top.
    const Case cases[] = {
        {chord(0, ""), P::BassAndChord, {36, 48, 64, 67, 72}, true, ""},
        {chord(0, ""),
         P::BassAndChord,
         {48, 60, 67},
         false,
         "Lewa ręka: dobrze. Prawa ręka: brakuje E"},
        {chord(0, ""),
         P::BassAndChord,
         {52, 60, 64, 67},
         false,
         "Lewa ręka: brakuje C, zbędne E. Prawa ręka: dobrze"},
        {chord(0, ""),
         P::BassAndChord,
         {60, 64, 67},
         false,
         "Lewa ręka: nic nie gra. Prawa ręka: dobrze"},
        // The split key is the left hand's: F3 with the root below is a wrong left hand.
        {chord(0, ""),
         P::BassAndChord,
         {48, 53, 64, 67, 72},
         false,
         "Lewa ręka: zbędne F. Prawa ręka: dobrze"},
        // Shell 1-7 below, 3-5-9 above; a dominant's upper structure has the 13th for the 5th.
        {chord(2, "m7"), P::ShellAndUpper, {38, 48, 65, 69, 76}, true, ""},
        {chord(7, "7"), P::ShellAndUpper, {43, 53, 59, 64, 69}, true, ""},
        {chord(7, "7"),
         P::ShellAndUpper,
         {43, 53, 59, 62, 69},
         false,
         "Lewa ręka: dobrze. Prawa ręka: brakuje E, zbędne D"},
        {chord(7, "7"),
         P::ShellAndUpper,
         {43, 47, 59, 64, 69},
         false,
         "Lewa ręka: brakuje F, zbędne B. Prawa ręka: dobrze"},
        {chord(0, "maj7"), P::ShellAndUpper, {36, 47, 64, 67, 74}, true, ""},
    };
    for (const Case& c : cases) {
        // The notes are chosen for the default split. In the G7 cases F at 53 must fall to the
        // left hand as the seventh while B at 59 falls to the right, so moving the default below
        // 53 or up to 59 would turn right answers into wrong ones.
        const HandsCheck check = check_hands(c.target, c.part, c.notes, DEFAULT_SPLIT_NOTE);
        const std::string what = practice_symbol(c.target) + " " + hands_caption(c.part) + " " +
                                 testing::PrintToString(c.notes);
        EXPECT_EQ(check.right, c.right) << what;
        EXPECT_EQ(check.text, c.text) << what;
    }
}

TEST(Hands, TheHintOfEachPartIsRightOnEveryRootAndSplit) {
    // Counts the combinations really tried, since the loop skips pairs that don't fit and would
    // pass without testing anything if all were refused.
    int checked = 0;
    for (std::size_t t = 0; t < PRACTICE_CHORD_TYPES.size(); ++t)
        for (HandsPart part : {HandsPart::BassAndChord, HandsPart::ShellAndUpper}) {
            // Not every chord type can be divided into each part, and a hint is only asked for
            // where it can.
            if (!hands_fit(static_cast<int>(t), part))
                continue;
            for (int root = 0; root < 12; ++root)
                for (int split : {53, 55, 60}) {
                    const PracticeItem target{root, static_cast<int>(t), 0};
                    // The hint is built for the same split it is then judged by. A hint with a
                    // note on the wrong side would fail here, so the keys lit for a learner and
                    // the check cannot drift apart.
                    const std::set<int> hint = hands_hint_notes(target, part, split);
                    const HandsCheck check = check_hands(target, part, hint, split);
                    EXPECT_TRUE(check.right)
                        << practice_symbol(target) << " " << hands_caption(part) << " " << split
                        << " " << testing::PrintToString(hint) << check.text;
                    ++checked;
                }
        }
    // Each fitting pair of type and part adds 12 roots times 3 splits, 36 checks. More than 1800
    // therefore needs at least 51 fitting pairs.
    EXPECT_GT(checked, 12 * 3 * 50);
    // A plain triad has no seventh for the left hand's 1-7 shell, so this part must be refused for
    // it.
    EXPECT_FALSE(hands_fit(practice_type_index(""), HandsPart::ShellAndUpper));
    // Having a seventh is not enough: the altered dominant is refused for this part too.
    EXPECT_FALSE(hands_fit(practice_type_index("7alt"), HandsPart::ShellAndUpper));
}
