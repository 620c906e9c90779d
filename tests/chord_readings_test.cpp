// Notes read with the chord-symbol reader's whole vocabulary: the chords the main screen's
// eleven types cannot name, and sets that read two ways.
#include "theory/chord_readings.hpp"

#include <gtest/gtest.h>

TEST(ChordReadings, WiderNamesAndSetsThatReadTwoWays) {
    struct Case {
        std::set<int> notes;
        const char* name;
    };
    const Case cases[] = {
        {{60, 64, 67, 69}, "C6 = Am7/C"},              // the classic pair
        {{48, 52, 57, 58}, "C13"},                     // fifth, ninth and eleventh left out
        {{48, 52, 55, 59, 66}, "Cmaj7#11"},            // the Lydian chord
        {{48, 52, 58, 63}, "C7#9"},                    // the fifth left out
        {{43, 47, 53, 56, 58}, "G7alt"},               // 1 3 b7 with b9 and #9
        {{50, 53, 57, 60, 64, 67}, "Dm11 = Fmaj13/D"}, // every tone: two readings
        {{48, 52, 56, 58}, "C7#5"},
        {{48, 52, 54, 58}, "C7b5 = F#7b5/C"},   // the tritone pair: same four tones
        {{52, 60, 64, 67}, "C/E"},              // an inversion: the bass a chord tone
        {{50, 60, 64, 67}, "D9sus4 = Cadd9/D"}, // C over D: the sus chord first
        {{48, 51, 54, 59}, "Cdim(maj7)"},
        {{55, 57, 60, 62, 65}, "G9sus4 = F6/9/G"},
        {{60, 64}, ""},     // two notes: no chord
        {{60, 61, 62}, ""}, // a cluster
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wider_chord_name(c.notes), c.name) << testing::PrintToString(c.notes);
}

TEST(ChordReadings, MostLikelyFirstOnePerRoot) {
    const std::vector<ChordSymbol> two = chord_readings({57, 60, 64, 67});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(write_chord_symbol(two[0]), "Am7"); // the root in the bass first
    EXPECT_EQ(write_chord_symbol(two[1]), "C6/A");
    EXPECT_EQ(chord_readings({57, 60, 64, 67}, 1).size(), 1u);
    // Sharps written as charts write them for minor chords, flats for major ones.
    EXPECT_EQ(write_chord_symbol(chord_readings({49, 52, 56})[0]), "C#m");
    EXPECT_EQ(write_chord_symbol(chord_readings({49, 53, 56})[0]), "Db");
}
