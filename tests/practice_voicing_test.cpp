// Voicings as curricula teach them: right and wrong examples of every rule, and the hint of each
// rule on every root played back as right.
#include "practice/voicing.hpp"

#include <gtest/gtest.h>

namespace {

// Builds a target from a root pitch class (0 is C, 2 is D, 7 is G) and the chord type's suffix,
// where an empty suffix is the major triad.
PracticeItem chord(int root, const char* suffix) {
    return {root, practice_type_index(suffix), 0};
}

} // namespace

// Each case runs one set of MIDI notes against one rule and checks both the verdict and the exact
// Polish explanation. The same notes can be right for one rule and wrong for another: {60, 64, 65,
// 69} on Dm7 is a rootless B but not a rootless A, since its lowest note is the seventh.
TEST(Voicing, RightAndWrongExamplesOfEveryRule) {
    using R = VoicingRule;
    struct Case {
        PracticeItem target;
        VoicingRule rule;
        std::set<int> notes;
        bool right;
        // The explanation without its common prefix. Empty means no text at all is expected, as
        // for a right answer or for notes that are not the chord.
        const char* why;
    };
    // Put before every reason, because the reasons are given only when the chord itself was right
    // and just its layout was not.
    const std::string other = "dobry akord, inny układ: ";
    // Drop 2 worked through: close Cmaj7 is {60, 64, 67, 71}; its second voice from the top, 67,
    // goes down to 55, giving {55, 60, 64, 71}. Lowering 64 to 52 instead gives {52, 60, 67, 71},
    // which is refused. For the thirteenth, G7 as rootless B is {53, 57, 59, 64}, that is F A B E;
    // with D (62) in place of E it is wrong.
    const Case cases[] = {
        // Close position, the named tone lowest.
        {chord(0, ""), R::Root, {60, 64, 67}, true, ""},
        {chord(0, ""), R::Root, {48, 55, 64}, false, "nie w układzie skupionym (ponad oktawę)"},
        {chord(0, ""), R::Root, {60, 64, 67, 72}, false, "dźwięk zdublowany"},
        {chord(0, ""), R::First, {64, 67, 72}, true, ""},
        {chord(0, ""), R::First, {60, 64, 67}, false, "pryma na dole zamiast tercji"},
        {chord(0, ""), R::Second, {55, 60, 64}, true, ""},
        {chord(7, "7"), R::Second, {62, 65, 67, 71}, true, ""},
        {chord(7, "7"), R::Third, {65, 67, 71, 74}, true, ""},
        {chord(7, "7"), R::Third, {59, 62, 65, 67}, false, "tercja na dole zamiast septymy"},
        // Shell: 1-3-7 or 1-7-3 in the left hand.
        {chord(0, "7"), R::Shell, {48, 52, 58}, true, ""},
        {chord(0, "7"), R::Shell, {36, 46, 52}, true, ""},
        {chord(0, "7"), R::Shell, {48, 52, 55, 58}, false, "kwinta zbędna w układzie shell 1-3-7"},
        {chord(0, "7"), R::Shell, {40, 48, 58}, false, "tercja na dole zamiast prymy"},
        {chord(0, "7"), R::Shell, {60, 64, 70}, false, "shell za wysoko (lewa ręka, do C4)"},
        {chord(2, "m7"), R::Shell, {38, 48, 53}, true, ""},
        // Rootless A (3-5-7-9) and B (7-9-3-5), the thirteenth for the fifth on a dominant.
        {chord(2, "m7"), R::RootlessA, {53, 57, 60, 64}, true, ""},
        {chord(2, "m7"),
         R::RootlessA,
         {50, 53, 57, 60, 64},
         false,
         "pryma zbędna w układzie bez prymy A (3-5-7-9)"},
        {chord(2, "m7"), R::RootlessA, {60, 64, 65, 69}, false, "septyma na dole zamiast tercji"},
        {chord(2, "m7"), R::RootlessB, {60, 64, 65, 69}, true, ""},
        {chord(7, "7"), R::RootlessB, {53, 57, 59, 64}, true, ""},
        {chord(7, "7"), R::RootlessB, {59, 64, 65, 69}, false, "tercja na dole zamiast septymy"},
        {chord(7, "7"), R::RootlessB, {53, 57, 59, 62}, false, ""}, // the fifth, not the 13th
        {chord(7, "7"), R::RootlessA, {59, 64, 65, 69}, true, ""},
        {chord(7, "7"),
         R::RootlessA,
         {43, 59, 64, 65, 69},
         false,
         "pryma zbędna w układzie bez prymy A (3-5-7-9)"},
        {chord(0, "maj7"), R::RootlessA, {52, 55, 59, 62}, true, ""},
        {chord(0, "maj7"),
         R::RootlessA,
         {52, 59, 62, 67},
         false,
         "nie w układzie skupionym (ponad oktawę)"},
        // Drop 2: a close chord's second voice from the top an octave lower.
        {chord(0, "maj7"), R::Drop2, {55, 60, 64, 71}, true, ""},
        {chord(0, "maj7"), R::Drop2, {60, 64, 67, 71}, false, "układ skupiony zamiast drop 2"},
        {chord(0, "maj7"),
         R::Drop2,
         {52, 60, 67, 71},
         false,
         "to nie drop 2 (druga od góry oktawę niżej)"},
        {chord(2, "m7"), R::Drop2, {57, 62, 65, 72}, true, ""},
        // Not the chord at all: nothing said about the voicing.
        {chord(0, "7"), R::Shell, {48, 51, 58}, false, ""},
        // Today's rule: what the answer check says.
        {chord(0, "7"), R::Any, {48, 55, 64, 70}, true, ""},
    };
    for (const Case& c : cases) {
        const VoicingCheck check = check_voicing(c.target, c.rule, c.notes);
        // Names the chord, rule and notes in a failure. The rule's value indexes VOICING_NAMES, so
        // the names must stay in the order of the enum.
        const std::string what = practice_symbol(c.target) + " " +
                                 VOICING_NAMES[static_cast<int>(c.rule)] + " " +
                                 testing::PrintToString(c.notes);
        EXPECT_EQ(check.right, c.right) << what;
        // The prefix is added only to a non-empty reason, so a stray prefix with nothing after it
        // would fail here.
        EXPECT_EQ(check.why, std::string(c.why).empty() ? "" : other + c.why) << what;
    }
}

// Ties the two halves of the module together: what voicing_hint_notes proposes must be accepted by
// check_voicing, for every chord type and named rule that fit each other, on all twelve roots. A
// change to a rule in only one of them shows up here.
TEST(Voicing, TheHintOfEveryRulePlaysBackRightOnEveryRoot) {
    // Counts the combinations really tried, as the loops would pass without testing anything if
    // voicing_fits refused every pair.
    int voiced = 0;
    for (std::size_t t = 0; t < PRACTICE_CHORD_TYPES.size(); ++t)
        for (int r = 0; r < static_cast<int>(VOICING_NAMES.size()); ++r) {
            // Rules are reached through the list of names, so a rule added to the enum without a
            // name would not be tested.
            const auto rule = static_cast<VoicingRule>(r);
            if (!voicing_fits(static_cast<int>(t), rule))
                continue;
            for (int root = 0; root < 12; ++root) {
                const PracticeItem target{root, static_cast<int>(t), 0};
                const std::set<int> hint = voicing_hint_notes(target, rule, 48);
                const VoicingCheck check = check_voicing(target, rule, hint);
                EXPECT_TRUE(check.right) << practice_symbol(target) << " " << VOICING_NAMES[r]
                                         << " " << testing::PrintToString(hint) << check.why;
                // Checked apart from check_voicing, so that a hint and a check that both let the
                // root in would still fail. Taking the note modulo 12 finds the root in any
                // octave.
                if (rule == VoicingRule::RootlessA || rule == VoicingRule::RootlessB) {
                    for (int note : hint)
                        EXPECT_NE(note % 12, root) << practice_symbol(target);
                }
                ++voiced;
            }
        }
    // Each fitting pair of type and rule adds twelve, so this asks for more than 60 such pairs.
    EXPECT_GT(voiced, 12 * 60);
    // Which types each rule fits.
    EXPECT_FALSE(voicing_fits(practice_type_index(""), VoicingRule::Shell));
    // A triad has no seventh to put lowest, and none for a shell or a rootless voicing either.
    EXPECT_FALSE(voicing_fits(practice_type_index(""), VoicingRule::Third));
    EXPECT_FALSE(voicing_fits(practice_type_index("m"), VoicingRule::RootlessA));
    EXPECT_FALSE(voicing_fits(practice_type_index("7alt"), VoicingRule::Drop2));
    EXPECT_TRUE(voicing_fits(practice_type_index("m7b5"), VoicingRule::RootlessB));
    // Any asks for no particular layout, so it fits a chord without a third too.
    EXPECT_TRUE(voicing_fits(practice_type_index("sus4"), VoicingRule::Any));
    // The index is pinned as a number, so reordering the rules' names fails here. An unknown name
    // gives -1, which must be ruled out before the result is used as an index.
    EXPECT_EQ(voicing_index("rootless-a"), 6);
    EXPECT_EQ(voicing_index("drop3"), -1);
}
