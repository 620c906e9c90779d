// The chord-symbol reader against a table written from a harmony textbook: each spelling charts
// use, the symbol it is written as, the tones that must sound and those that may be left out.
#include "practice/chords.hpp"
#include "theory/chord_symbol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Joins note names with single spaces, which lets a whole chord be compared with one string of the
// table. The order of the notes is thus part of each check.
std::string names(const std::vector<SpelledNote>& notes,
                  NoteNaming naming = NoteNaming::International) {
    std::string text;
    for (const SpelledNote& note : notes)
        text += (text.empty() ? "" : " ") + note_name(note, naming);
    return text;
}

// The tones that may be left out: all of them less the required ones.
std::string optional_names(const ChordSymbol& chord) {
    // Keeps the order of the full list. For C7 the full list C E G Bb less the required C E Bb
    // leaves "G"; for C13 it leaves "G D F".
    std::vector<SpelledNote> optional;
    const std::vector<SpelledNote> required = chord_symbol_notes(chord, ToneSelection::Required);
    for (const SpelledNote& note : chord_symbol_notes(chord, ToneSelection::All))
        if (std::find(required.begin(), required.end(), note) == required.end())
            optional.push_back(note);
    return names(optional);
}

// One spelling, the symbol it is written back as, and its tones split in two. An empty last field
// means that no tone may be left out.
struct Case {
    const char* written;
    const char* canonical;
    const char* required;
    const char* optional;
};

// Some rules the rows pin down: a plain fifth may be left out once a sixth, a seventh or an added
// tone is there, but a triad needs it, and an altered fifth is required (C7b5 needs Gb). C13 may
// drop G, D and F, while in C13b9 the altered ninth becomes required and only G and F remain
// optional. C7alt requires just C, E and Bb. A foreign bass joins the required tones, as in C/Bb,
// while C/E adds nothing. Literals are split before a digit, which would otherwise be read as part
// of the hex escape.
const Case TEXTBOOK[] = {
    {"C", "C", "C E G", ""},
    {"CM", "C", "C E G", ""},
    {"Cmaj", "C", "C E G", ""},
    {"CM7", "Cmaj7", "C E B", "G"},
    {"Cmaj7", "Cmaj7", "C E B", "G"},
    {"C\xCE\x94"
     "7",
     "Cmaj7", "C E B", "G"},
    {"C\xCE\x94", "Cmaj7", "C E B", "G"},
    {"C^7", "Cmaj7", "C E B", "G"},
    {"Cma7", "Cmaj7", "C E B", "G"},
    {"Cm", "Cm", "C Eb G", ""},
    {"Cmin", "Cm", "C Eb G", ""},
    {"C-", "Cm", "C Eb G", ""},
    {"Cm7", "Cm7", "C Eb Bb", "G"},
    {"C-7", "Cm7", "C Eb Bb", "G"},
    {"C\xE2\x88\x92"
     "7",
     "Cm7", "C Eb Bb", "G"},
    {"Cmin7", "Cm7", "C Eb Bb", "G"},
    {"Cmi7", "Cm7", "C Eb Bb", "G"},
    {"Cm(maj7)", "Cmmaj7", "C Eb B", "G"},
    {"CmM7", "Cmmaj7", "C Eb B", "G"},
    {"C-^7", "Cmmaj7", "C Eb B", "G"},
    {"Cmmaj7", "Cmmaj7", "C Eb B", "G"},
    {"C\xC2\xB0", "Cdim", "C Eb Gb", ""},
    {"Cdim", "Cdim", "C Eb Gb", ""},
    {"Co", "Cdim", "C Eb Gb", ""},
    {"Cdim7", "Cdim7", "C Eb Gb Bbb", ""},
    {"C\xC2\xB0"
     "7",
     "Cdim7", "C Eb Gb Bbb", ""},
    {"Co7", "Cdim7", "C Eb Gb Bbb", ""},
    {"C\xC3\xB8", "Cm7b5", "C Eb Gb Bb", ""},
    {"C\xC3\xB8"
     "7",
     "Cm7b5", "C Eb Gb Bb", ""},
    {"Cm7b5", "Cm7b5", "C Eb Gb Bb", ""},
    {"Cm7-5", "Cm7b5", "C Eb Gb Bb", ""},
    {"C+", "Caug", "C E G#", ""},
    {"Caug", "Caug", "C E G#", ""},
    {"C7#5", "C7#5", "C E G# Bb", ""},
    {"C7+", "C7#5", "C E G# Bb", ""},
    {"C+7", "C7#5", "C E G# Bb", ""},
    {"Caug7", "C7#5", "C E G# Bb", ""},
    {"C9+", "C9#5", "C E G# Bb D", ""},
    {"Cm+", "Cm#5", "C Eb G#", ""},
    {"Csus", "Csus4", "C F G", ""},
    {"Csus4", "Csus4", "C F G", ""},
    {"Csus2", "Csus2", "C D G", ""},
    {"C7sus4", "C7sus4", "C F Bb", "G"},
    {"C7sus", "C7sus4", "C F Bb", "G"},
    {"C9sus4", "C9sus4", "C F Bb D", "G"},
    {"C6", "C6", "C E A", "G"},
    {"C6/9", "C6/9", "C E A D", "G"},
    {"C69", "C6/9", "C E A D", "G"},
    {"Cm6", "Cm6", "C Eb A", "G"},
    {"Cm6/9", "Cm6/9", "C Eb A D", "G"},
    {"Cm69", "Cm6/9", "C Eb A D", "G"},
    {"Cadd9", "Cadd9", "C E D", "G"},
    {"C(add9)", "Cadd9", "C E D", "G"},
    {"C2", "Cadd9", "C E D", "G"},
    {"Cmadd9", "Cmadd9", "C Eb D", "G"},
    {"Cm(add9)", "Cmadd9", "C Eb D", "G"},
    {"Cadd11", "Cadd11", "C E F", "G"},
    {"C5", "C5", "C G", ""},
    {"C7", "C7", "C E Bb", "G"},
    {"C9", "C9", "C E Bb D", "G"},
    {"C11", "C11", "C E Bb F", "G D"},
    {"C13", "C13", "C E Bb A", "G D F"},
    {"Cm9", "Cm9", "C Eb Bb D", "G"},
    {"Cm11", "Cm11", "C Eb Bb F", "G D"},
    {"Cm13", "Cm13", "C Eb Bb A", "G D F"},
    {"Cmaj9", "Cmaj9", "C E B D", "G"},
    {"CM9", "Cmaj9", "C E B D", "G"},
    {"C\xCE\x94"
     "9",
     "Cmaj9", "C E B D", "G"},
    {"Cmaj13", "Cmaj13", "C E B A", "G D"},
    {"Cmaj7#11", "Cmaj7#11", "C E B F#", "G"},
    {"C7b9", "C7b9", "C E Bb Db", "G"},
    {"C7-9", "C7b9", "C E Bb Db", "G"},
    {"C7#9", "C7#9", "C E Bb D#", "G"},
    {"C7(#9)", "C7#9", "C E Bb D#", "G"},
    {"C7+9", "C7#9", "C E Bb D#", "G"},
    {"C7#11", "C7#11", "C E Bb F#", "G"},
    {"C7b13", "C7b13", "C E Bb Ab", "G"},
    {"C7b5", "C7b5", "C E Gb Bb", ""},
    {"C7b9b13", "C7b9b13", "C E Bb Db Ab", "G"},
    {"C7#9#5", "C7#9#5", "C E G# Bb D#", ""},
    {"C13b9", "C13b9", "C E Bb Db A", "G F"},
    {"C13#11", "C13#11", "C E Bb F# A", "G D"},
    {"C7alt", "C7alt", "C E Bb", "Db D# F# Ab"},
    {"C7(b9,#11)", "C7b9#11", "C E Bb Db F#", "G"},
    {"C7(b9, #11)", "C7b9#11", "C E Bb Db F#", "G"},
    {"Cdim(maj7)", "Cdim(maj7)", "C Eb Gb B", ""},
    {"C/E", "C/E", "C E G", ""},
    {"C/Bb", "C/Bb", "C E G Bb", ""},
    {"C7/E", "C7/E", "C E Bb", "G"},
    {"Bb7", "Bb7", "Bb D Ab", "F"},
    {"B\xE2\x99\xAD"
     "7",
     "Bb7", "Bb D Ab", "F"},
    {"F#m7b5", "F#m7b5", "F# A C E", ""},
    {"Ebdim7", "Ebdim7", "Eb Gb Bbb Dbb", ""},
    {"Abmaj7", "Abmaj7", "Ab C G", "Eb"},
    {"G7sus4/F", "G7sus4/F", "G C F", "D"},
    {"  Am  ", "Am", "A C E", ""},
    {"Ch7", "Cm7b5", "C Eb Gb Bb", ""},
    {"C7M", "Cmaj7", "C E B", "G"},
    {"Cmaj6", "C6", "C E A", "G"},
    {"C(b5)", "C(b5)", "C E Gb", ""},
    {"C+sus4", "C(#5)sus4", "C F G#", ""},
    {"C7(6)", "C7add6", "C E A Bb", "G"},
    {"Csus2alt", "C7altsus2", "C D Bb", "Db D# F# Ab"},
    {"C6alt", "C7altadd6", "C E A Bb", "Db D# F# Ab"},
    {"C\xC2\xA0\xE2\x80\x91"
     "7",
     "Cm7", "C Eb Bb", "G"},
};

TEST(ChordSymbolTest, EverySpellingChartsUseGivesTheTextbookTones) {
    // Tones are expected in order of degree, so the sixth of C7(6) stands before the seventh, as C
    // E A Bb, while the same A as a thirteenth comes last, as C E Bb A.
    for (const Case& c : TEXTBOOK) {
        SCOPED_TRACE(c.written);
        const ChordSymbol chord = parse_chord_symbol(c.written);
        // Ends the test at the first spelling that is not read as a chord, since the checks below
        // would only compare the contents of a failed reading. The trace above names the row.
        ASSERT_EQ(chord.status, ChordSymbolStatus::Chord);
        EXPECT_EQ(write_chord_symbol(chord), c.canonical);
        EXPECT_EQ(names(chord_symbol_notes(chord, ToneSelection::Required)), c.required);
        EXPECT_EQ(optional_names(chord), c.optional);
        // The canonical symbol reads back to the same chord.
        EXPECT_EQ(parse_chord_symbol(write_chord_symbol(chord)), chord);
    }
}

TEST(ChordSymbolTest, QualitiesAreNamed) {
    struct QualityCase {
        const char* written;
        ChordQuality quality;
    };
    // The seventh outweighs the raised fifth: C+ is Augmented, but C7#5 is Dominant. Likewise Cdim
    // and Cdim7 are Diminished, while Cm7b5 has a quality of its own, and Cmaj7 stays Major where
    // C7 is Dominant.
    const QualityCase cases[] = {
        {"C", ChordQuality::Major},         {"Cmaj7", ChordQuality::Major},
        {"Cm7", ChordQuality::Minor},       {"C7", ChordQuality::Dominant},
        {"C13b9", ChordQuality::Dominant},  {"Cdim7", ChordQuality::Diminished},
        {"Cdim", ChordQuality::Diminished}, {"Cm7b5", ChordQuality::HalfDiminished},
        {"C+", ChordQuality::Augmented},    {"C7#5", ChordQuality::Dominant},
        {"Csus2", ChordQuality::Suspended}, {"C5", ChordQuality::Power},
    };
    for (const QualityCase& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(parse_chord_symbol(c.written).quality, c.quality);
    }
}

TEST(ChordSymbolTest, NoChordAndUnknownSymbols) {
    // No chord is a successful reading with its own status. It has no notes, as an unknown symbol
    // has none, but it is written back as "N.C." where an unknown one gives an empty string.
    for (const char* text : {"N.C.", "NC", "n.c.", "N.C"}) {
        SCOPED_TRACE(text);
        const ChordSymbol chord = parse_chord_symbol(text);
        EXPECT_EQ(chord.status, ChordSymbolStatus::NoChord);
        EXPECT_EQ(write_chord_symbol(chord), "N.C.");
        EXPECT_TRUE(chord_symbol_notes(chord).empty());
    }
    // Refused symbols include blank text, roots that do not exist in this naming (X, H), two
    // different changes to one fifth (C+b5), the same change given twice (C7#9#9), "alt" on a
    // chord that is not dominant (Cm7alt), and the chart marks "|" and "%".
    for (const char* text :
         {"",        "   ",   "X7",     "Cfoo",     "C7q",  "Hm7",      "C/X",
          "C5m",     "Cadd3", "Csus7b", "Cdim(#5)", "C+b5", "Cmaj7alt", "Cm7alt",
          "C7alt#5", "|",     "%",      "C7b3",     "Cno7", "Cm7b5b5",  "C7#9#9"}) {
        SCOPED_TRACE(text);
        const ChordSymbol chord = parse_chord_symbol(text);
        // A symbol is refused as a whole: "Cfoo" does not fall back to the C that could be read,
        // and "C/X" does not drop its bass.
        EXPECT_EQ(chord.status, ChordSymbolStatus::Unknown);
        EXPECT_EQ(write_chord_symbol(chord), "");
        EXPECT_TRUE(chord_symbol_notes(chord).empty());
    }
}

TEST(ChordSymbolTest, PolishNamesWhereTheSettingSaysSo) {
    struct PolishCase {
        const char* written;
        const char* international;
        const char* polish;
    };
    // In Polish naming B is B flat and H is B natural, and a lower-case root means minor, so "b7"
    // is Bbm7 and is written back as "Bm7". "As" is A flat, yet "Asus4" has to stay A with a sus4.
    // "Ases" and "Asas7" both have the root A double flat, which is written back only as "Asas".
    const PolishCase cases[] = {
        {"B", "Bb", "B"},
        {"H", "B", "H"},
        {"H7", "B7", "H7"},
        {"fis", "F#m", "Fism"},
        {"es", "Ebm", "Esm"},
        {"a", "Am", "Am"},
        {"Es-dur", "Eb", "Es"},
        {"a-moll", "Am", "Am"},
        {"Fis7", "F#7", "Fis7"},
        {"As", "Ab", "As"},
        {"Asus4", "Asus4", "Asus4"},
        {"Des", "Db", "Des"},
        {"Cis", "C#", "Cis"},
        {"b7", "Bbm7", "Bm7"},
        {"G/H", "G/B", "G/H"},
        {"C/B", "C/Bb", "C/B"},
        {"Asas7", "Abb7", "Asas7"},
        {"Ases", "Abb", "Asas"},
        {"Heses", "Bbb", "Heses"},
        {"Esmaj7", "Ebmaj7", "Esmaj7"},
    };
    for (const PolishCase& c : cases) {
        SCOPED_TRACE(c.written);
        // The naming has to be passed when reading as well as when writing: the same text "B"
        // gives B flat here and B natural under the default.
        const ChordSymbol chord = parse_chord_symbol(c.written, NoteNaming::Polish);
        ASSERT_EQ(chord.status, ChordSymbolStatus::Chord);
        EXPECT_EQ(write_chord_symbol(chord), c.international);
        EXPECT_EQ(write_chord_symbol(chord, NoteNaming::Polish), c.polish);
    }
    // International naming reads B as B, and knows no H.
    EXPECT_EQ(write_chord_symbol(parse_chord_symbol("B")), "B");
    // H is a root in Polish naming only, so the default naming refuses it instead of taking it for
    // B.
    EXPECT_EQ(parse_chord_symbol("H").status, ChordSymbolStatus::Unknown);
}

// The drill's chord types read through the same reader: each suffix gives the drill's own
// intervals and is written back as the same suffix.
TEST(ChordSymbolTest, ThePracticeTypesReadAsTheDrillCountsThem) {
    for (const PracticeChordType& type : PRACTICE_CHORD_TYPES) {
        SCOPED_TRACE(type.suffix);
        // C is pitch class 0, so on this root the semitones above the root and the pitch classes
        // are the same numbers and can be compared directly.
        const ChordSymbol chord = parse_chord_symbol(std::string("C") + type.suffix);
        ASSERT_EQ(chord.status, ChordSymbolStatus::Chord);
        EXPECT_EQ(chord.suffix, type.suffix);
        // A set, because the order of the drill's intervals does not matter here. All tones are
        // compared, including those a player may leave out, and the intervals have to be below 12
        // to match pitch classes.
        std::set<int> intervals(type.intervals.begin(), type.intervals.end());
        EXPECT_EQ(chord_symbol_pitch_classes(chord, ToneSelection::All), intervals);
    }
}

TEST(ChordSymbolTest, EveryRootSpellsItsTonesByLetter) {
    // Each root of the line of fifths from Gb to A#: the dominant seventh's tones stand a third
    // apart by letter and keep the intervals.
    for (int fifth = -6; fifth <= 10; ++fifth) {
        // Positions count fifths from C at 0: -6 is Gb, -1 is F, 6 is F# and 10 is A#. The range
        // takes in flat, natural and sharp roots.
        const SpelledNote root = note_at_fifth(fifth);
        // This suffix gives seven tones (on C they are C E G Bb D F# A), so each letter is used
        // exactly once and a wrong spelling on any degree shows.
        const std::string written = note_name(root, NoteNaming::International) + "13#11";
        SCOPED_TRACE(written);
        const ChordSymbol chord = parse_chord_symbol(written);
        ASSERT_EQ(chord.status, ChordSymbolStatus::Chord);
        EXPECT_EQ(chord.root, root);
        const std::vector<SpelledNote> notes = chord_symbol_notes(chord, ToneSelection::All);
        // The loop pairs notes with tones by index, so their numbers have to agree before it
        // starts.
        ASSERT_EQ(notes.size(), chord.tones.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            // Letters count from C = 0 to B = 6 and degrees from 1, hence the - 1. On A, letter 5,
            // the third gives (5 + 3 - 1) % 7 = 0, a C, whatever its accidental.
            EXPECT_EQ(notes[i].letter, (root.letter + chord.tones[i].degree - 1) % 7);
            // The added 24 keeps the left side of % from going negative, as C++ would then give a
            // negative remainder. For Bb (10) and its third D (2): 2 - 10 + 24 = 16, and 16 % 12 =
            // 4. Taking the tone's semitones modulo 12 as well makes a ninth compare as 2.
            EXPECT_EQ((pitch_class_of(notes[i]) - pitch_class_of(root) + 24) % 12,
                      chord.tones[i].semitones() % 12);
        }
    }
}

} // namespace

namespace {

// Every chord type the reader names, on every root from Gb to A# on the line of fifths, written in
// each naming and read back in it, is the same chord.
TEST(ChordSymbolTest, EveryChordRoundTripsThroughEachNaming) {
    // Among these, "6/9" and "m6/9" contain a slash that must not be read as the start of a bass
    // note, and "sus4" has to stay apart from a Polish root ending in "s".
    const char* const suffixes[] = {
        "",     "m",     "7",    "maj7",    "m7",  "dim",   "dim7", "m7b5",  "aug",
        "sus4", "sus2",  "6",    "m6",      "9",   "maj9",  "m9",   "7sus4", "mmaj7",
        "add9", "madd9", "7b9",  "7#9",     "6/9", "m6/9",  "11",   "m11",   "13",
        "7#5",  "7b5",   "7#11", "maj7#11", "m13", "maj13", "13b9", "7b13",
    };
    for (const NoteNaming naming :
         {NoteNaming::International, NoteNaming::Polish, NoteNaming::Solfege})
        for (int fifth = -6; fifth <= 10; ++fifth)
            for (const char* suffix : suffixes) {
                const SpelledNote root = note_at_fifth(fifth);
                // Each chord is first read in international naming, which gives all three namings
                // the same starting point; only the writing and the second reading use the naming
                // under test.
                const ChordSymbol chord =
                    parse_chord_symbol(note_name(root, NoteNaming::International) + suffix);
                ASSERT_EQ(chord.status, ChordSymbolStatus::Chord) << suffix;
                const std::string written = write_chord_symbol(chord, naming);
                // Whole chords are compared rather than their text, so a symbol that reads back as
                // a different chord fails even if it looks plausible.
                EXPECT_EQ(parse_chord_symbol(written, naming), chord)
                    << written << " in naming " << static_cast<int>(naming);
            }
}

TEST(ChordSymbolTest, SolfegeNamesAndReadsSyllables) {
    // The syllable has to be split from what follows: "Rem7" is Re with m7, "Mib" is Mi flat, and
    // "Simaj7" is Si with maj7. Lower-case "sol" is still G major, unlike Polish naming, where a
    // lower-case root makes the chord minor. The bass after a slash is a syllable too.
    const struct {
        const char* text;
        const char* international;
    } cases[] = {
        {"Do", "C"},           {"Rem7", "Dm7"}, {"Mib", "Eb"},
        {"Fa#m7b5", "F#m7b5"}, {"Sol7", "G7"},  {"Lab7/Do", "Ab7/C"},
        {"Simaj7", "Bmaj7"},   {"sol", "G"},    {"Sibsus4", "Bbsus4"},
    };
    for (const auto& c : cases) {
        const ChordSymbol chord = parse_chord_symbol(c.text, NoteNaming::Solfege);
        // The expected chord is read from its international symbol, so the two spellings have to
        // agree in every part that chord equality compares.
        EXPECT_EQ(chord, parse_chord_symbol(c.international)) << c.text;
    }
    // A note is given as a letter counted from C = 0 and an accidental, -1 for flat and 1 for
    // sharp: {4, 0} is G and {6, -1} is B flat.
    EXPECT_EQ(note_name({4, 0}, NoteNaming::Solfege), "Sol");
    EXPECT_EQ(note_name({6, -1}, NoteNaming::Solfege), "Sib");
    EXPECT_EQ(note_name({3, 1}, NoteNaming::Solfege), "Fa#");
    EXPECT_EQ(parse_chord_symbol("Xo7", NoteNaming::Solfege).status, ChordSymbolStatus::Unknown);
}

} // namespace
