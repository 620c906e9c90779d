/*
 * Checks the theory helpers on literal input: note names, frequencies, black keys, chord names and
 * the table of chord shapes. Each test walks its own cases or calls the function directly, with no
 * fixture and no shared state, so the tests can run in any order. The expected strings are the
 * exact Polish texts, so rewording a text in the program means changing it here too.
 */
#include "theory/theory.hpp"

#include <gtest/gtest.h>

#include <cmath>

// The octave is the note divided by 12, rounded down, minus 1: 60 gives 5 - 1 = 4. The negative
// cases need rounding down rather than towards zero: -1 is in octave -2, not -1, and -13 in octave
// -3.
TEST(NoteName, NamesAcrossTheRangeAndBelowIt) {
    struct Case {
        int note;
        const char* name;
    };
    const Case cases[] = {{60, "C4"},  {61, "C#4"}, {69, "A4"},   {21, "A0"},
                          {12, "C0"},  {0, "C-1"},  {11, "B-1"},  {108, "C8"},
                          {127, "G9"}, {-1, "B-2"}, {-12, "C-2"}, {-13, "B-3"}};
    for (const Case& c : cases)
        EXPECT_EQ(get_note_name(c.note), c.name) << c.note;
}

// The A notes are compared exactly because whole octaves only double or halve 440: note 21 is 48
// semitones below 69, so 440 / 16 = 27.5. The other pitches are irrational and get a tolerance.
TEST(MidiToFreq, EqualTemperamentFromA440) {
    EXPECT_EQ(midi_to_freq(69), 440.0f);
    EXPECT_EQ(midi_to_freq(81), 880.0f);
    EXPECT_EQ(midi_to_freq(57), 220.0f);
    EXPECT_EQ(midi_to_freq(21), 27.5f);
    EXPECT_NEAR(midi_to_freq(60), 261.626f, 0.001f);
    EXPECT_NEAR(midi_to_freq(0), 8.1758f, 0.0001f);
    EXPECT_NEAR(midi_to_freq(127), 12543.9f, 0.1f);
}

TEST(IsBlackKey, SharpsOnlyAndNeverNegatives) {
    for (int note : {61, 63, 66, 68, 70, 49, 94})
        EXPECT_TRUE(is_black_key(note)) << note;
    // Of the negatives, -11 and -2 would count as C# and A# if wrapped into an octave, so they
    // show that a negative note is refused outright.
    for (int note : {60, 62, 64, 65, 67, 69, 71, -1, -11, -2})
        EXPECT_FALSE(is_black_key(note)) << note;
}

TEST(IdentifyChord, NamesEveryShapeExactly) {
    struct Case {
        std::set<int> notes;
        const char* name;
    };
    // Two notes are named by their distance modulo 12: 60 and 76 are 16 apart, shown as 4. From
    // three notes on, the pitch classes count: {60, 67, 72} has only two and matches no shape. A
    // bass that is not the root follows a slash. Symmetric shapes fit several roots, and the
    // lowest pitch class wins, so {57, 60, 63, 66} is Cdim7 over A.
    const Case cases[] = {
        {{}, "Brak wcisnietych klawiszy"},
        {{60}, "C (Pojedynczy dzwiek)"},
        {{61}, "C# (Pojedynczy dzwiek)"},
        {{60, 64}, "C + E (Interwal: 4 poltonow)"},
        {{55, 60}, "G + C (Interwal: 5 poltonow)"},
        {{60, 72}, "C + C (Interwal: 0 poltonow)"},
        {{60, 76}, "C + E (Interwal: 4 poltonow)"},
        {{60, 61}, "C + C# (Interwal: 1 poltonow)"},
        {{60, 64, 67}, "C"},
        {{60, 63, 67}, "Cm"},
        {{57, 60, 64}, "Am"},
        {{60, 64, 67, 70}, "C7"},
        {{62, 65, 69, 72}, "Dm7"},
        {{59, 62, 65, 69}, "Bm7b5"},
        {{60, 65, 67}, "Csus4"},
        {{64, 67, 72}, "C/E"},
        {{67, 72, 76}, "C/G"},
        {{60, 64, 67, 72}, "C"},
        {{60, 64, 68}, "Caug"},
        {{64, 68, 72}, "Caug/E"},
        {{57, 60, 63, 66}, "Cdim7/A"},
        {{55, 60, 62}, "Csus2/G"},
        {{60, 64, 67, 69}, "Am7/C"},
        {{60, 62, 64}, "Nieznany akord / Zlozone brzmienie"},
        {{60, 67, 72}, "Nieznany akord / Zlozone brzmienie"},
        {{48, 60, 72}, "Nieznany akord / Zlozone brzmienie"},
        // Every type once more, away from C, with the bass elsewhere.
        {{62, 65, 68}, "Ddim"},
        {{56, 64, 71, 75}, "Emaj7/G#"},
        {{67, 71, 74, 77}, "G7"},
        {{70, 74, 77, 81}, "A#maj7"},
        {{62, 65, 68, 71}, "Ddim7"},
        {{60, 63, 66, 70}, "Cm7b5"},
        {{69, 72, 76}, "Am"},
        // Suspended chords read two ways: the lower pitch class wins, bass aside.
        {{62, 67, 69}, "Dsus4"},
        {{67, 69, 74}, "Dsus4/G"},
        {{65, 67, 72}, "Csus4/F"},
        // Collapsing octaves and wide voicings.
        {{36, 52, 67, 84}, "C"},
        {{40, 60, 67}, "C/E"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(identify_chord(c.notes), c.name);
}

TEST(ChordDictionary, ElevenDistinctShapesRootedAtZero) {
    EXPECT_EQ(CHORD_DICTIONARY.size(), 11u);
    // Intervals are counted from the root, so a shape must begin at 0 and stay below the octave,
    // 12, to be comparable with pitch classes.
    for (const auto& [intervals, suffix] : CHORD_DICTIONARY) {
        EXPECT_EQ(*intervals.begin(), 0) << suffix;
        EXPECT_LE(*intervals.rbegin(), 11) << suffix;
    }
}
