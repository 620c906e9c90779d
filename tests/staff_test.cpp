#include "theory/harmony.hpp"
#include "theory/staff.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// "F#5" -> the note as written; letters C..B, then #, x, b or bb, then the octave.
WrittenNote written(const std::string& name) {
    static const std::string letters = "CDEFGAB";
    static const int pitch[] = {0, 2, 4, 5, 7, 9, 11};
    const int letter = static_cast<int>(letters.find(name[0]));
    std::size_t i = 1;
    int alter = 0;
    for (; i < name.size() && (name[i] == '#' || name[i] == 'x' || name[i] == 'b'); ++i)
        alter += name[i] == '#' ? 1 : name[i] == 'x' ? 2 : -1;
    const int octave = std::stoi(name.substr(i));
    return {(octave + 1) * 12 + pitch[letter] + alter, letter, alter};
}

std::vector<WrittenNote> written_list(const std::string& names) {
    std::vector<WrittenNote> notes;
    std::istringstream in(names);
    for (std::string name; in >> name;)
        notes.push_back(written(name));
    return notes;
}

} // namespace

TEST(Staff, NotesTakeTheirClefLineOrSpaceAndLedgerLines) {
    struct Case {
        int midi, letter, alter;
        int step;
        Clef clef;
        int position;
        std::vector<int> ledgers;
    };
    const Case cases[] = {
        {60, 0, 0, 0, Clef::Bass, 10, {10}},                          // C4: middle C, bass side
        {61, 0, 1, 0, Clef::Treble, -2, {-2}},                        // C#4 above it: treble
        {61, 1, -1, 1, Clef::Treble, -1, {}},                         // Db4 hangs under the staff
        {60, 6, 1, -1, Clef::Bass, 9, {}},                            // B#3 over the bass staff
        {59, 0, -1, 0, Clef::Bass, 10, {10}},                         // Cb4 is a C, a B's pitch
        {64, 2, 0, 2, Clef::Treble, 0, {}},                           // E4 bottom line
        {65, 2, 1, 2, Clef::Treble, 0, {}},                           // E#4
        {64, 3, -1, 3, Clef::Treble, 1, {}},                          // Fb4
        {67, 3, 2, 3, Clef::Treble, 1, {}},                           // F##4
        {62, 2, -2, 2, Clef::Treble, 0, {}},                          // Ebb4
        {77, 3, 0, 10, Clef::Treble, 8, {}},                          // F5 top line
        {79, 4, 0, 11, Clef::Treble, 9, {}},                          // G5 above it, no ledger
        {81, 5, 0, 12, Clef::Treble, 10, {10}},                       // A5
        {84, 0, 0, 14, Clef::Treble, 12, {10, 12}},                   // C6
        {95, 6, 0, 20, Clef::Treble, 18, {10, 12, 14, 16, 18}},       // B6, the piano's top
        {57, 5, 0, -2, Clef::Bass, 8, {}},                            // A3 bass top line
        {56, 4, 1, -3, Clef::Bass, 7, {}},                            // G#3
        {55, 5, -2, -2, Clef::Bass, 8, {}},                           // Abb3
        {43, 4, 0, -10, Clef::Bass, 0, {}},                           // G2 bottom line
        {41, 3, 0, -11, Clef::Bass, -1, {}},                          // F2
        {40, 2, 0, -12, Clef::Bass, -2, {-2}},                        // E2
        {36, 0, 0, -14, Clef::Bass, -4, {-2, -4}},                    // C2
        {35, 6, 0, -15, Clef::Bass, -5, {-2, -4}},                    // B1
        {21, 5, 0, -23, Clef::Bass, -13, {-2, -4, -6, -8, -10, -12}}, // A0
        {0,
         0,
         0,
         -35,
         Clef::Bass,
         -25,
         {-2, -4, -6, -8, -10, -12, -14, -16, -18, -20, -22, -24}}, // C-1
    };
    for (const Case& c : cases) {
        const WrittenNote note{c.midi, c.letter, c.alter};
        SCOPED_TRACE(c.midi);
        ASSERT_EQ(diatonic_step(note), c.step);
        EXPECT_EQ(clef_of(c.midi), c.clef);
        EXPECT_EQ(staff_position(c.step, c.clef), c.position);
        EXPECT_EQ(ledger_lines(c.position), c.ledgers);
    }
}

TEST(Staff, SpellingsOfOtherNotesAreRefused) {
    EXPECT_EQ(diatonic_step({62, 0, 1}), std::nullopt); // C# is not 62
    EXPECT_EQ(diatonic_step({60, 1, 0}), std::nullopt);
    EXPECT_EQ(diatonic_step({60, 7, 0}), std::nullopt);
    EXPECT_EQ(diatonic_step({60, -1, 0}), std::nullopt);
}

TEST(Staff, AccidentalShownWhenTheNoteLeavesTheSignature) {
    struct Case {
        const char* note;
        int accidentals;
        std::optional<int> shown;
    };
    const Case cases[] = {
        {"F#4", 0, 1},
        {"F4", 0, std::nullopt},
        {"F#4", 1, std::nullopt},
        {"F4", 1, 0},
        {"Bb3", -1, std::nullopt},
        {"B3", -1, 0},
        {"Eb5", 0, -1},
        {"Fx4", 2, 2},
        {"Abb4", -3, -2},
        {"Cb5", -7, std::nullopt},
        {"Cb5", -5, -1},
        {"E#4", 6, std::nullopt},
        {"E4", 6, 0},
        {"B#2", 7, std::nullopt},
        {"G#4", 2, 1},
        {"Db4", -5, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown_accidental(written(c.note), c.accidentals), c.shown)
            << c.note << " in " << c.accidentals;
}

TEST(Staff, KeySignaturesOfTheTwentyFourKeys) {
    // Where engravers put the signature's marks, in order, on each clef.
    const auto sharps_treble = written_list("F5 C5 G5 D5 A4 E5 B4");
    const auto sharps_bass = written_list("F3 C3 G3 D3 A2 E3 B2");
    const auto flats_treble = written_list("B4 E5 A4 D5 G4 C5 F4");
    const auto flats_bass = written_list("B2 E3 A2 D3 G2 C3 F2");
    struct Case {
        const char* key;
        int accidentals;
    };
    const Case cases[] = {
        {"C-dur", 0},    {"G-dur", 1},    {"D-dur", 2},    {"A-dur", 3},    {"E-dur", 4},
        {"H-dur", 5},    {"Fis-dur", 6},  {"Des-dur", -5}, {"As-dur", -4},  {"Es-dur", -3},
        {"B-dur", -2},   {"F-dur", -1},   {"a-moll", 0},   {"e-moll", 1},   {"h-moll", 2},
        {"fis-moll", 3}, {"cis-moll", 4}, {"gis-moll", 5}, {"es-moll", -6}, {"b-moll", -5},
        {"f-moll", -4},  {"c-moll", -3},  {"g-moll", -2},  {"d-moll", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto key = parse_key(c.key);
        ASSERT_TRUE(key);
        ASSERT_EQ(key->accidentals, c.accidentals);
        for (Clef clef : {Clef::Treble, Clef::Bass}) {
            const auto& places = c.accidentals >= 0
                                     ? (clef == Clef::Treble ? sharps_treble : sharps_bass)
                                     : (clef == Clef::Treble ? flats_treble : flats_bass);
            std::vector<SignatureMark> expected;
            for (int i = 0; i < std::abs(c.accidentals); ++i)
                expected.push_back(
                    {staff_position(*diatonic_step(places[static_cast<std::size_t>(i)]), clef),
                     c.accidentals > 0 ? 1 : -1});
            EXPECT_EQ(key_signature(c.accidentals, clef), expected);
        }
        // The signature carries the key's own scale: every degree's root in a dur key, the
        // natural scale below the raised leading tone in a moll key.
        const int degrees = key->mode == KeyMode::Dur ? 7 : 6;
        for (int degree = 1; degree <= degrees; ++degree) {
            const SpelledNote root = diatonic_chord(*key, degree, DiatonicSize::Triad).tones[0];
            EXPECT_EQ(signature_alter(c.accidentals, root.letter), root.alter) << degree;
        }
    }
}

TEST(Staff, SecondsSetTheUpperHeadBesideTheLower) {
    struct Case {
        std::vector<int> positions;
        std::vector<int> columns;
    };
    const Case cases[] = {
        {{}, {}},
        {{0, 2, 4}, {0, 0, 0}}, // thirds: one column
        {{0, 1}, {0, 1}},       // a second
        {{0, 1, 2}, {0, 1, 0}}, // a cluster alternates
        {{0, 1, 2, 3}, {0, 1, 0, 1}},
        {{0, 2, 3}, {0, 0, 1}},       // the second on top
        {{-1, 0, 4}, {0, 1, 0}},      // below the staff
        {{5, 5}, {0, 1}},             // a unison (C and C#) as a second
        {{3, 4, 6, 7}, {0, 1, 0, 1}}, // two seconds a third apart
    };
    for (const Case& c : cases)
        EXPECT_EQ(head_columns(c.positions), c.columns) << ::testing::PrintToString(c.positions);
}

TEST(Staff, AccidentalsWithinASixthStepLeft) {
    struct Case {
        std::vector<int> positions; // highest first
        std::vector<int> columns;
    };
    const Case cases[] = {
        {{8}, {0}},
        {{8, 2}, {0, 0}},       // a seventh apart: one column
        {{7, 2}, {0, 1}},       // a sixth apart: two
        {{8, 4, 0}, {0, 1, 0}}, // the lowest back beside the heads
        {{6, 4, 2}, {0, 1, 2}},
        {{9, 7, 5, 3}, {0, 1, 2, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accidental_columns(c.positions), c.columns)
            << ::testing::PrintToString(c.positions);
}

TEST(Staff, OttavaOnlyBeyondTheLedgerLimit) {
    struct Case {
        std::vector<int> positions;
        Clef clef;
        int octaves;
    };
    const Case cases[] = {
        {{}, Clef::Treble, 0},     {{14}, Clef::Treble, 0}, {{15}, Clef::Treble, 1},
        {{21}, Clef::Treble, 1},   {{22}, Clef::Treble, 2}, {{-20, 14}, Clef::Treble, 0},
        {{-6}, Clef::Bass, 0},     {{-7}, Clef::Bass, 1},   {{-13}, Clef::Bass, 1},
        {{-14, 8}, Clef::Bass, 2}, {{30}, Clef::Bass, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ottava_octaves(c.positions, c.clef, 6), c.octaves)
            << ::testing::PrintToString(c.positions);
}

// A spelling the staff cannot write (a triple accidental, a letter of another pitch) becomes the
// pitch's plain name, never a natural on the letter given.
TEST(Staff, TripleAccidentalsAndWrongLettersWrittenAsThePlainPitch) {
    struct Case {
        WrittenNote given;
        WrittenNote drawn;
    };
    const Case cases[] = {
        {{68, 3, 3}, {68, 4, 1}},   // F###4 is G#4
        {{68, 6, -3}, {68, 5, -1}}, // Bbbb4 is Ab4 (the octave of its pitch, not of its letter)
        {{60, 6, 1}, {60, 6, 1}},   // B#3 stays: a sharp the staff writes
        {{62, 0, 2}, {62, 0, 2}},   // C##4 stays
        {{50, 3, -3}, {50, 1, 0}},  // Fbbb3 is D3
        {{78, 2, 3}, {78, 3, 1}},   // E###5 is F#5
        {{62, 0, 1}, {62, 1, 0}},   // C# does not spell 62: D4
        {{61, 1, 0}, {61, 0, 1}},   // D does not spell 61: C#4
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawable_spelling(c.given), c.drawn)
            << c.given.midi << " " << c.given.letter << " " << c.given.alter;
        EXPECT_TRUE(diatonic_step(drawable_spelling(c.given)));
    }
}

// Within one chord, a head sharing its line or space with a head spelled otherwise shows its
// accidental even where the signature has it (D natural with D#, both marked).
TEST(Staff, HeadsOnOneLineOrSpaceBothMarked) {
    struct Case {
        std::vector<StaffNote> notes; // position, letter, alter
        int accidentals;
        std::vector<std::optional<int>> shown;
    };
    const Case cases[] = {
        // D4 and D#4 in C-dur: natural and sharp.
        {{{-1, 1, 0}, {-1, 1, 1}}, 0, {0, 1}},
        // F#4 and F4 in D-dur: the signature's sharp written out beside the natural.
        {{{1, 3, 1}, {1, 3, 0}}, 2, {1, 0}},
        // Bb and B in F-dur.
        {{{4, 6, -1}, {4, 6, 0}}, -1, {-1, 0}},
        // D4 with D#5 an octave apart: no shared place, D plain.
        {{{-1, 1, 0}, {6, 1, 1}}, 0, {std::nullopt, 1}},
        // Two heads of one spelling on one place (folded octaves): the signature rules.
        {{{3, 5, 0}, {3, 5, 0}}, 0, {std::nullopt, std::nullopt}},
        // C major with a C# beside the C: C natural, C#, E and G plain.
        {{{-2, 0, 0}, {-2, 0, 1}, {0, 2, 0}, {2, 4, 0}}, 0, {0, 1, std::nullopt, std::nullopt}},
        // Eb and E in Es-dur: the flat and the natural.
        {{{0, 2, -1}, {0, 2, 0}}, -3, {-1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chord_accidentals(c.notes, c.accidentals), c.shown) << c.accidentals;
}
