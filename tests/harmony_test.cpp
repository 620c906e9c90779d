// Harmony in a key: key names, spelling, numerals, progressions and chord analysis.
#include "theory/harmony.hpp"

#include "theory/theory.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// An unknown name is recorded as a failure without stopping the test, and a default MusicalKey is
// handed back, so a caller's loop goes on to its other cases instead of reading an empty optional.
MusicalKey key_named(const std::string& name) {
    const std::optional<MusicalKey> key = parse_key(name);
    if (!key)
        ADD_FAILURE() << "no key " << name;
    return key.value_or(MusicalKey{});
}

// `part` must return a std::string: the separator before it is a plain C string, and + does not
// join two of those. The separator goes in once `out` holds text, so there is none at either end,
// and an empty range gives an empty string.
template <class Range, class Part>
std::string joined(const Range& items, Part part, const char* separator = " ") {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : separator) + part(item);
    return out;
}

// Chords joined into one line let a single comparison pin their number, order and spelling at
// once.
std::string symbols(const auto& chords) {
    return joined(chords, [](const DiatonicChord& c) { return c.symbol; });
}

// The separator is a parameter so that a chord list can be compared with a progression's own name,
// as in "ii-V-I".
std::string numerals(const auto& chords, const char* separator = " ") {
    return joined(
        chords, [](const DiatonicChord& c) { return c.numeral; }, separator);
}

std::string names(const auto& keys) {
    return joined(keys, [](const MusicalKey& k) { return key_name(k); });
}

// The signature's alteration of a letter, counted in the order sharps and flats are written.
int signature_alter(int accidentals, int letter) {
    // The position of a letter in these strings is the number of accidentals written before it, so
    // a key with n sharps alters the letters at positions 0 to n-1. Both strings hold all seven
    // letters, so the searches below always find one.
    const std::string sharp_order = "FCGDAEB", flat_order = "BEADGCF";
    // `letter` must be 0 to 6, counted from C; it indexes the string directly.
    const char name = "CDEFGAB"[letter];
    // D-dur has 2 sharps: F is at 0 and C at 1, so both are raised, while G at 2 stays natural.
    if (accidentals > 0 && static_cast<int>(sharp_order.find(name)) < accidentals)
        return 1;
    // Flats are counted as a negative number. Es-dur has -3, so B, E and A at 0, 1 and 2 are
    // lowered and D at 3 is not.
    if (accidentals < 0 && static_cast<int>(flat_order.find(name)) < -accidentals)
        return -1;
    return 0;
}

} // namespace

// The table's order is fixed here too: major keys by growing sharps, then by growing flats, and
// the minor keys likewise. Names are Polish, so H is B natural and B is B flat.
TEST(KeyNames, EverySignatureRoundTripsAndOthersAreRefused) {
    EXPECT_EQ(names(ALL_KEYS), "C-dur G-dur D-dur A-dur E-dur H-dur Fis-dur Cis-dur F-dur B-dur "
                               "Es-dur As-dur Des-dur Ges-dur Ces-dur a-moll e-moll h-moll "
                               "fis-moll cis-moll gis-moll dis-moll ais-moll d-moll g-moll c-moll "
                               "f-moll b-moll es-moll as-moll");
    // parse_key gives an optional, so a name it refuses compares unequal to the key and fails here
    // without being dereferenced.
    for (const MusicalKey& key : ALL_KEYS)
        EXPECT_EQ(parse_key(key_name(key)), key) << key_name(key);

    struct Case {
        const char* name;
        int tonic_pc;
        KeyMode mode;
        int accidentals;
    };
    // The pitch class alone does not tell keys apart. H-dur and Ces-dur are both 11, with 5 sharps
    // against 7 flats, and gis-moll and as-moll are both 8, with 5 sharps against 7 flats; the
    // signed count of accidentals separates them.
    const Case cases[] = {
        {"Es-dur", 3, KeyMode::Dur, -3},    {"H-dur", 11, KeyMode::Dur, 5},
        {"Ces-dur", 11, KeyMode::Dur, -7},  {"Cis-dur", 1, KeyMode::Dur, 7},
        {"B-dur", 10, KeyMode::Dur, -2},    {"gis-moll", 8, KeyMode::Moll, 5},
        {"ais-moll", 10, KeyMode::Moll, 7}, {"as-moll", 8, KeyMode::Moll, -7},
        {"b-moll", 10, KeyMode::Moll, -5},  {"d-moll", 2, KeyMode::Moll, -1},
        {"h-moll", 11, KeyMode::Moll, 2},   {"a-moll", 9, KeyMode::Moll, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_key(c.name), (MusicalKey{c.tonic_pc, c.mode, c.accidentals})) << c.name;

    // Parsing is exact: the tonic's capital goes with dur and the small letter with moll, and
    // spaces or extra text are refused. Gis-dur and des-moll are well-formed names, but their
    // signatures would need eight accidentals, beyond the seven that the table ends at.
    for (const char* bad :
         {"", "C", "c-dur", "A-moll", "C-Dur", "Cdur", "C-dur ", " C-dur", "Gis-dur", "Fes-dur",
          "Ais-dur", "Hes-dur", "Bb-dur", "des-moll", "eis-moll", "H-moll", "C-durr", "C-moll-dur"})
        EXPECT_EQ(parse_key(bad), std::nullopt) << bad;
}

// The circle has one key for each of the twelve pitch classes, so it takes one name from each
// enharmonic pair: Fis-dur but Des-dur among the major keys, gis-moll but es-moll and b-moll among
// the minor ones.
TEST(KeyNames, LearnerKeysCircleOfFifthsAndTransposition) {
    EXPECT_EQ(names(circle_of_fifths(KeyMode::Dur)),
              "C-dur G-dur D-dur A-dur E-dur H-dur Fis-dur Des-dur As-dur Es-dur B-dur F-dur");
    EXPECT_EQ(names(circle_of_fifths(KeyMode::Moll)),
              "a-moll e-moll h-moll fis-moll cis-moll gis-moll es-moll b-moll f-moll c-moll "
              "g-moll d-moll");

    struct Case {
        const char* from;
        int semitones;
        const char* to;
    };
    // The result takes the circle's spelling even when nothing moves, so Ces-dur plus 0 becomes
    // H-dur. Steps may be negative or longer than an octave: as-moll is 8, 8 + 25 = 33, and 33 mod
    // 12 is 9, a-moll.
    const Case cases[] = {
        {"F-dur", 2, "G-dur"},       {"C-dur", -1, "H-dur"},    {"Es-dur", 3, "Fis-dur"},
        {"Ces-dur", 0, "H-dur"},     {"Cis-dur", 0, "Des-dur"}, {"a-moll", 6, "es-moll"},
        {"e-moll", 4, "gis-moll"},   {"c-moll", 12, "c-moll"},  {"dis-moll", 0, "es-moll"},
        {"ais-moll", -12, "b-moll"}, {"as-moll", 25, "a-moll"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_name(transpose_key(key_named(c.from), c.semitones)), c.to)
            << c.from << " + " << c.semitones;
}

TEST(NoteNames, InternationalAndPolishAloneAndInSymbols) {
    // A SpelledNote is written as a letter and its alteration: {3, 2} is F with two sharps, {6,
    // -1} is B with one flat.
    struct Case {
        SpelledNote note;
        const char* international;
        const char* polish;
    };
    // Letters 0..6 are C D E F G A B.
    const Case cases[] = {
        {{0, 0}, "C", "C"},
        {{6, 0}, "B", "H"},
        {{6, -1}, "Bb", "B"},
        {{6, 1}, "B#", "His"},
        {{6, -2}, "Bbb", "Heses"},
        {{3, 1}, "F#", "Fis"},
        {{3, 2}, "F##", "Fisis"},
        {{3, -1}, "Fb", "Fes"},
        {{2, -1}, "Eb", "Es"},
        {{2, 1}, "E#", "Eis"},
        {{2, -2}, "Ebb", "Eses"},
        {{5, -1}, "Ab", "As"},
        {{5, -2}, "Abb", "Asas"},
        {{5, 1}, "A#", "Ais"},
        {{1, -1}, "Db", "Des"},
        {{0, -1}, "Cb", "Ces"},
        {{0, 2}, "C##", "Cisis"},
        {{4, -1}, "Gb", "Ges"},
        // Each flat past the double adds "es" to the double's contracted name.
        {{2, -3}, "Ebbb", "Eseses"},
        {{5, -3}, "Abbb", "Asases"},
        {{6, -3}, "Bbbb", "Heseses"},
        {{0, -3}, "Cbbb", "Ceseses"},
        {{3, 3}, "F###", "Fisisis"},
    };
    // Both namings are checked on the same note because the letter B changes its meaning: B
    // natural is "B" and "H", and B flat is "Bb" and "B".
    for (const Case& c : cases) {
        EXPECT_EQ(note_name(c.note, NoteNaming::International), c.international);
        EXPECT_EQ(note_name(c.note, NoteNaming::Polish), c.polish);
    }

    // Naming applies to the root and the bass, while the suffix passes through unchanged: the
    // sharp in "7#9" stays a sign in the Polish symbol as well.
    EXPECT_EQ(chord_symbol({3, 1}, "7#9", NoteNaming::International, SpelledNote{5, 1}),
              "F#7#9/A#");
    EXPECT_EQ(chord_symbol({3, 1}, "7#9", NoteNaming::Polish, SpelledNote{5, 1}), "Fis7#9/Ais");
    EXPECT_EQ(chord_symbol({6, -1}, "add9", NoteNaming::Polish), "Badd9");
    // A bass equal to the root adds no slash, so this is "Hm" and not "Hm/H"; D under the same
    // chord on the next line does get one.
    EXPECT_EQ(chord_symbol({6, 0}, "m", NoteNaming::Polish, SpelledNote{6, 0}), "Hm");
    EXPECT_EQ(chord_symbol({6, 0}, "m", NoteNaming::International, SpelledNote{1, 0}), "Bm/D");
}

TEST(KeyScale, NaturalScaleAndTheMollKeysLeadingTone) {
    // This lambda hides the `names` helper above for the rest of the test. It dereferences
    // parse_key's result directly, so it may be given valid key names only.
    const auto names = [](const char* key) {
        std::string text;
        for (const SpelledNote& note : key_scale(*parse_key(key)))
            text += (text.empty() ? "" : " ") + note_name(note, NoteNaming::International);
        return text;
    };
    EXPECT_EQ(names("C-dur"), "C D E F G A B");
    EXPECT_EQ(names("H-dur"), "B C# D# E F# G# A#");
    EXPECT_EQ(names("Ges-dur"), "Gb Ab Bb Cb Db Eb F");
    // A minor key gives eight notes: the natural scale, then its seventh raised by a semitone. The
    // raised note keeps its letter, so gis-moll ends in F# F## and es-moll in Db D, not in G or in
    // a flat of the next letter.
    EXPECT_EQ(names("a-moll"), "A B C D E F G G#");
    EXPECT_EQ(names("gis-moll"), "G# A# B C# D# E F# F##");
    EXPECT_EQ(names("es-moll"), "Eb F Gb Ab Bb Cb Db D");
}

// In the minor keys the chords on the fifth and seventh degrees use the raised seventh and the
// others the natural one. In a-moll that gives E and G#dim, while the third degree stays a plain C
// with G in it.
TEST(DiatonicChords, SpelledInSharpFlatAndMinorKeys) {
    struct Case {
        const char* key;
        NoteNaming naming;
        const char* triads;
        const char* sevenths;
    };
    const NoteNaming intl = NoteNaming::International, pl = NoteNaming::Polish;
    // The Polish rows repeat keys where a mix-up would show. In F-dur the fourth chord is "B",
    // meaning B flat, and in H-dur the first is "H", while the key names themselves are the same
    // under either naming.
    const Case cases[] = {
        {"C-dur", intl, "C Dm Em F G Am Bdim", "Cmaj7 Dm7 Em7 Fmaj7 G7 Am7 Bm7b5"},
        {"D-dur", intl, "D Em F#m G A Bm C#dim", "Dmaj7 Em7 F#m7 Gmaj7 A7 Bm7 C#m7b5"},
        {"F-dur", intl, "F Gm Am Bb C Dm Edim", "Fmaj7 Gm7 Am7 Bbmaj7 C7 Dm7 Em7b5"},
        {"Es-dur", intl, "Eb Fm Gm Ab Bb Cm Ddim", "Ebmaj7 Fm7 Gm7 Abmaj7 Bb7 Cm7 Dm7b5"},
        {"H-dur", intl, "B C#m D#m E F# G#m A#dim", "Bmaj7 C#m7 D#m7 Emaj7 F#7 G#m7 A#m7b5"},
        {"Ces-dur", intl, "Cb Dbm Ebm Fb Gb Abm Bbdim", "Cbmaj7 Dbm7 Ebm7 Fbmaj7 Gb7 Abm7 Bbm7b5"},
        {"a-moll", intl, "Am Bdim C Dm E F G#dim", "Am7 Bm7b5 Cmaj7 Dm7 E7 Fmaj7 G#dim7"},
        {"c-moll", intl, "Cm Ddim Eb Fm G Ab Bdim", "Cm7 Dm7b5 Ebmaj7 Fm7 G7 Abmaj7 Bdim7"},
        {"fis-moll", intl, "F#m G#dim A Bm C# D E#dim", "F#m7 G#m7b5 Amaj7 Bm7 C#7 Dmaj7 E#dim7"},
        {"gis-moll", intl, "G#m A#dim B C#m D# E F##dim",
         "G#m7 A#m7b5 Bmaj7 C#m7 D#7 Emaj7 F##dim7"},
        {"es-moll", intl, "Ebm Fdim Gb Abm Bb Cb Ddim", "Ebm7 Fm7b5 Gbmaj7 Abm7 Bb7 Cbmaj7 Ddim7"},
        {"F-dur", pl, "F Gm Am B C Dm Edim", "Fmaj7 Gm7 Am7 Bmaj7 C7 Dm7 Em7b5"},
        {"H-dur", pl, "H Cism Dism E Fis Gism Aisdim",
         "Hmaj7 Cism7 Dism7 Emaj7 Fis7 Gism7 Aism7b5"},
        {"gis-moll", pl, "Gism Aisdim H Cism Dis E Fisisdim",
         "Gism7 Aism7b5 Hmaj7 Cism7 Dis7 Emaj7 Fisisdim7"},
        {"d-moll", pl, "Dm Edim F Gm A B Cisdim", "Dm7 Em7b5 Fmaj7 Gm7 A7 Bmaj7 Cisdim7"},
        {"Ces-dur", pl, "Ces Desm Esm Fes Ges Asm Bdim",
         "Cesmaj7 Desm7 Esm7 Fesmaj7 Ges7 Asm7 Bm7b5"},
    };
    // Triads and sevenths are built by separate calls, so each column checks its own DiatonicSize;
    // the key goes into the message because a joined line alone does not name it.
    for (const Case& c : cases) {
        const MusicalKey key = key_named(c.key);
        EXPECT_EQ(symbols(diatonic_chords(key, DiatonicSize::Triad, c.naming)), c.triads) << c.key;
        EXPECT_EQ(symbols(diatonic_chords(key, DiatonicSize::Seventh, c.naming)), c.sevenths)
            << c.key;
    }
}

TEST(DiatonicChords, EveryKeyHasItsModesNumeralsScaleAndSignature) {
    // Index 0 holds the triads and index 1 the sevenths, to match `size` in the loop below.
    const char* const major_numerals[] = {"I ii iii IV V vi vii°",
                                          "Imaj7 ii7 iii7 IVmaj7 V7 vi7 viiø7"};
    const char* const minor_numerals[] = {"i ii° III iv V VI vii°",
                                          "i7 iiø7 IIImaj7 iv7 V7 VImaj7 vii°7"};
    // Semitones above the tonic. The two minor sets differ in one number: 10, the natural seventh,
    // becomes 11, the leading tone.
    const std::set<int> major_scale = {0, 2, 4, 5, 7, 9, 11};
    const std::set<int> natural_minor = {0, 2, 3, 5, 7, 8, 10};
    const std::set<int> harmonic_minor = {0, 2, 3, 5, 7, 8, 11};
    for (const MusicalKey& key : ALL_KEYS) {
        const bool moll = key.mode == KeyMode::Moll;
        const SpelledNote tonic = key_tonic(key);
        // The spelled tonic must sound as the key's stored pitch class. The two are separate
        // values, and the checks below use the letter from one and the number from the other.
        EXPECT_EQ(pitch_class_of(tonic), key.tonic_pc) << key_name(key);
        for (int size = 0; size < 2; ++size) {
            const auto chords =
                diatonic_chords(key, size ? DiatonicSize::Seventh : DiatonicSize::Triad);
            EXPECT_EQ(numerals(chords), (moll ? minor_numerals : major_numerals)[size])
                << key_name(key);
            for (const DiatonicChord& chord : chords) {
                const std::string where = key_name(key) + " " + chord.numeral;
                // The two degrees of a minor key that take the raised seventh; this picks the
                // scale a chord is held to and the extra semitone expected below.
                const bool dominant = moll && (chord.degree == 5 || chord.degree == 7);
                const std::set<int>& scale =
                    moll ? (dominant ? harmonic_minor : natural_minor) : major_scale;
                // A fatal check, since front() is read from these tones further down and must not
                // meet an empty list.
                ASSERT_EQ(chord.tones.size(), size ? 4u : 3u) << where;
                std::set<int> classes;
                for (std::size_t i = 0; i < chord.tones.size(); ++i) {
                    const SpelledNote tone = chord.tones[i];
                    // Stacked thirds: every other letter up from the degree's own.
                    EXPECT_EQ(tone.letter, (tonic.letter + chord.degree - 1 + 2 * i) % 7) << where;
                    // The leading tone sits on the seventh letter from the tonic. For gis-moll the
                    // tonic's letter is 4 (G), (4 + 6) % 7 = 3, which is F; the signature already
                    // sharpens F, and one more gives F##.
                    const bool leading_tone = dominant && tone.letter == (tonic.letter + 6) % 7;
                    EXPECT_EQ(tone.alter,
                              signature_alter(key.accidentals, tone.letter) + leading_tone)
                        << where;
                    const int pc = pitch_class_of(tone);
                    // Adding 12 keeps the remainder from going negative: C in a-moll is (0 - 9 +
                    // 12) % 12 = 3, a minor third above the tonic.
                    EXPECT_TRUE(scale.contains((pc - key.tonic_pc + 12) % 12)) << where;
                    classes.insert(pc);
                }
                EXPECT_EQ(chord.pitch_classes, classes) << where;
                EXPECT_EQ(chord.root_pc, pitch_class_of(chord.tones.front())) << where;
                // These chords are in root position, so the bass is the root until an inversion is
                // asked for.
                EXPECT_EQ(chord.bass, chord.tones.front()) << where;
                // Checked in both directions: a minor key's fifth and seventh degrees must contain
                // the leading tone, and its other chords must not. In a major key `moll` makes
                // both sides false, although V holds that note there too.
                EXPECT_EQ(dominant, classes.contains((key.tonic_pc + 11) % 12) && moll) << where;
                // The chord naming of the main screen agrees on root and quality; it names a
                // diminished seventh from its lowest pitch class, so those are left out.
                if (chord.suffix == "dim7")
                    continue;
                // The chord is laid out from the root up, within one octave, so the root is the
                // lowest note. Dm has root 2 and gives 50, then F at 48 + 2 + 3 = 53 and A at 48 +
                // 2 + 7 = 57.
                std::set<int> notes;
                for (int pc : classes)
                    notes.insert(48 + chord.root_pc + (pc - chord.root_pc + 12) % 12);
                EXPECT_EQ(identify_chord(notes), PITCH_NAMES[chord.root_pc] + chord.suffix)
                    << where;
            }
        }
    }
}

// The order of the table matters to these tests: they reach progressions by index, 0 to 3 being
// major and 4 and 5 minor.
TEST(Progressions, TableAndModes) {
    EXPECT_EQ(joined(PROGRESSIONS, [](const Progression& p) { return std::string(p.name); }),
              "I-IV-V-I ii-V-I I-V-vi-IV I-vi-IV-V i-iv-V-i ii°-V-i");
    const auto named = [](const std::vector<const Progression*>& list) {
        return joined(list, [](const Progression* p) { return std::string(p->name); });
    };
    EXPECT_EQ(named(progressions_for(KeyMode::Dur)), "I-IV-V-I ii-V-I I-V-vi-IV I-vi-IV-V");
    EXPECT_EQ(named(progressions_for(KeyMode::Moll)), "i-iv-V-i ii°-V-i");
    // A progression asked for in a key of the other mode gives no chords at all, rather than its
    // degrees read in the wrong scale.
    EXPECT_TRUE(realize_progression(PROGRESSIONS[0], key_named("a-moll")).empty());
    EXPECT_TRUE(realize_progression(PROGRESSIONS[4], key_named("C-dur")).empty());

    const auto ii_v_i =
        realize_progression(PROGRESSIONS[1], key_named("C-dur"), DiatonicSize::Seventh);
    EXPECT_EQ(symbols(ii_v_i), "Dm7 G7 Cmaj7");
    EXPECT_EQ(numerals(ii_v_i, "-"), "ii7-V7-Imaj7");
    // The naming changes the chord symbols alone. Degrees 2, 5 and 1 of gis-moll are A#, D# and
    // G#, written Ais, Dis and Gis.
    EXPECT_EQ(symbols(realize_progression(PROGRESSIONS[5], key_named("gis-moll"),
                                          DiatonicSize::Seventh, NoteNaming::Polish)),
              "Aism7b5 Dis7 Gism7");
}

TEST(Progressions, EveryProgressionTransposesToAllTwelveKeys) {
    for (const Progression& progression : PROGRESSIONS) {
        for (DiatonicSize size : {DiatonicSize::Triad, DiatonicSize::Seventh}) {
            // One entry per key of the circle, in the circle's order, each with its key and the
            // chords realized in it.
            const auto cycle = realize_in_cycle(progression, size);
            ASSERT_EQ(cycle.size(), 12u);
            // The first entry, C-dur or a-moll, is the model the other keys are measured against.
            // The fatal size check above has to come first, since front() needs an entry.
            const std::vector<DiatonicChord>& home = cycle.front().chords;
            std::set<int> tonics;
            for (std::size_t k = 0; k < cycle.size(); ++k) {
                const MusicalKey& key = cycle[k].key;
                EXPECT_EQ(key, circle_of_fifths(progression.mode)[k]);
                // Collected as a set, so twelve at the end means that no pitch class was visited
                // twice.
                tonics.insert(key.tonic_pc);
                const auto& chords = cycle[k].chords;
                // Fatal, because the loop below indexes the degrees by the chord's position.
                ASSERT_EQ(chords.size(), progression.degrees.size()) << key_name(key);
                // The name is written in triad numerals, so sevenths cannot match it: ii-V-I comes
                // out there as ii7-V7-Imaj7.
                if (size == DiatonicSize::Triad) {
                    EXPECT_EQ(numerals(chords, "-"), progression.name) << key_name(key);
                }
                for (std::size_t i = 0; i < chords.size(); ++i) {
                    // The same chord as in C-dur or a-moll, moved up to the key's tonic.
                    std::set<int> moved;
                    // Dm in C-dur is {2, 5, 9}; for G-dur each moves by 7 - 0, giving {9, 0, 4},
                    // which is Am. From a-moll to d-moll the shift is 2 - 9 = -7, and the added 12
                    // keeps the sum from going below zero.
                    for (int pc : home[i].pitch_classes)
                        moved.insert((pc + key.tonic_pc - cycle.front().key.tonic_pc + 12) % 12);
                    EXPECT_EQ(chords[i].pitch_classes, moved) << progression.name << " " << i;
                    EXPECT_EQ(chords[i].numeral, home[i].numeral);
                    // Realizing a whole progression must agree with building each degree singly,
                    // spelling included; the pitch classes above could not show a wrong enharmonic
                    // name.
                    EXPECT_EQ(chords[i].symbol,
                              diatonic_chord(key, progression.degrees[i], size).symbol);
                }
            }
            EXPECT_EQ(tonics.size(), 12u) << progression.name;
        }
    }

    // Spelled with each key's own accidentals all round the circle.
    const auto spelled = [](const Progression& progression) {
        // No size is passed, so the default applies, and the expected lines show it to be triads.
        return joined(
            realize_in_cycle(progression),
            [](const KeyRealization& r) { return symbols(r.chords); }, " | ");
    };
    // Keys are parted by bars in circle order. The spelling turns from sharps to flats between the
    // seventh and eighth keys, from F# B C# F# to Db Gb Ab Db.
    EXPECT_EQ(spelled(PROGRESSIONS[0]),
              "C F G C | G C D G | D G A D | A D E A | E A B E | B E F# B | F# B C# F# | "
              "Db Gb Ab Db | Ab Db Eb Ab | Eb Ab Bb Eb | Bb Eb F Bb | F Bb C F");
    // In minor the turn comes one key earlier: A#dim D# G#m is followed by Fdim Bb Ebm.
    EXPECT_EQ(spelled(PROGRESSIONS[5]),
              "Bdim E Am | F#dim B Em | C#dim F# Bm | G#dim C# F#m | D#dim G# C#m | "
              "A#dim D# G#m | Fdim Bb Ebm | Cdim F Bbm | Gdim C Fm | Ddim G Cm | Adim D Gm | "
              "Edim A Dm");
}

namespace {

// A degree found with its numeral and symbol, or none when `numeral` is null.
void expect_degree(const std::optional<DiatonicChord>& found, const char* numeral,
                   const char* symbol, const std::string& where) {
    // With no numeral expected, the symbol is not looked at; its table entry is a filler.
    if (numeral == nullptr) {
        EXPECT_EQ(found, std::nullopt) << where;
        return;
    }
    // A fatal check leaves just this helper, which protects the reads below and lets the caller's
    // loop go on to its next case.
    ASSERT_TRUE(found) << where;
    EXPECT_EQ(found->numeral, numeral) << where;
    EXPECT_EQ(found->symbol, symbol) << where;
}

} // namespace

TEST(DegreeOf, RootSuffixAndBassInTheKey) {
    struct Case {
        const char* key;
        int root_pc;
        const char* suffix;
        int bass_pc;
        const char* numeral; // nullptr: not a chord of the key
        const char* symbol;
    };
    // Roots and basses count modulo 12, so root 12 with bass -8 is the same C/E as root 0 with
    // bass 4. The bass must be a tone of the chord: D under C is refused. The suffix must be the
    // degree's own, so sus4 on the fifth degree is refused. Spelling follows the key, which makes
    // pitch class 7 an F## in gis-moll.
    const Case cases[] = {
        {"C-dur", 0, "", 0, "I", "C"},
        {"C-dur", 0, "", 4, "I", "C/E"},
        {"C-dur", 12, "", -8, "I", "C/E"},
        {"C-dur", 2, "m", 2, "ii", "Dm"},
        {"C-dur", 7, "7", 5, "V7", "G7/F"},
        {"C-dur", 0, "maj7", 11, "Imaj7", "Cmaj7/B"},
        {"C-dur", 11, "m7b5", 5, "viiø7", "Bm7b5/F"},
        {"C-dur", 2, "", 2, nullptr, ""},
        {"C-dur", 7, "", 7, "V", "G"},
        {"C-dur", 7, "sus4", 7, nullptr, ""},
        {"C-dur", 0, "", 2, nullptr, ""},
        {"D-dur", 1, "dim", 1, "vii°", "C#dim"},
        {"D-dur", 1, "", 1, nullptr, ""},
        {"F-dur", 10, "", 2, "IV", "Bb/D"},
        {"a-moll", 4, "", 8, "V", "E/G#"},
        {"a-moll", 4, "m", 4, nullptr, ""},
        {"a-moll", 7, "", 7, nullptr, ""},
        {"a-moll", 8, "dim7", 11, "vii°7", "G#dim7/B"},
        {"gis-moll", 3, "7", 7, "V7", "D#7/F##"},
        {"es-moll", 11, "maj7", 3, "VImaj7", "Cbmaj7/Eb"},
    };
    // degree_of is given no naming here, so the symbols come out in the international names.
    for (const Case& c : cases) {
        const auto found = degree_of(key_named(c.key), c.root_pc, c.suffix, c.bass_pc);
        expect_degree(found, c.numeral, c.symbol,
                      std::string(c.key) + " " + std::to_string(c.root_pc) + c.suffix);
    }
}

TEST(DegreeOf, NotesInAnyVoicingLowestIsTheBass) {
    struct Case {
        const char* key;
        // An ordered set, so its first element is the lowest note and therefore the bass, in
        // whatever order the notes are listed.
        std::set<int> notes;
        NoteNaming naming;
        const char* numeral; // nullptr: not a chord of the key
        const char* symbol;
    };
    const NoteNaming intl = NoteNaming::International, pl = NoteNaming::Polish;
    // Octaves and doublings do not matter, so {36, 55, 64, 72} is still C, but two notes are too
    // few for a chord. A diminished seventh gets its root from the key: {56, 62, 65, 71} and {62,
    // 65, 68, 71} have the same four pitch classes, yet they are G#dim7 in a-moll and Ddim7 in
    // es-moll.
    const Case cases[] = {
        {"C-dur", {60, 64, 67}, intl, "I", "C"},
        {"C-dur", {52, 55, 60}, intl, "I", "C/E"},
        {"C-dur", {36, 55, 64, 72}, intl, "I", "C"},
        {"C-dur", {43, 59, 62, 65}, intl, "V7", "G7"},
        {"C-dur", {41, 57, 60, 64}, intl, "IVmaj7", "Fmaj7"},
        {"C-dur", {62, 65, 69, 72, 74, 77}, intl, "ii7", "Dm7"},
        {"C-dur", {53, 59, 62, 67}, intl, "V7", "G7/F"},
        {"C-dur", {48, 52, 55, 58}, intl, nullptr, ""},
        {"C-dur", {60, 63, 67}, intl, nullptr, ""},
        {"C-dur", {60, 64}, intl, nullptr, ""},
        {"C-dur", {}, intl, nullptr, ""},
        {"a-moll", {44, 59, 64}, intl, "V", "E/G#"},
        {"a-moll", {56, 62, 65, 71}, intl, "vii°7", "G#dim7"},
        {"a-moll", {55, 59, 62}, intl, nullptr, ""},
        {"F-dur", {50, 58, 65}, pl, "IV", "B/D"},
        {"gis-moll", {55, 63, 70}, intl, "V", "D#/F##"},
        {"gis-moll", {55, 63, 70}, pl, "V", "Dis/Fisis"},
        {"es-moll", {62, 65, 68, 71}, intl, "vii°7", "Ddim7"},
        {"h-moll", {61, 64, 67, 71}, pl, "iiø7", "Cism7b5"},
    };
    for (const Case& c : cases) {
        const auto found = degree_of_notes(key_named(c.key), c.notes, c.naming);
        // The label tests for an empty set before reading its first note, because one of the cases
        // has no notes.
        expect_degree(found, c.numeral, c.symbol,
                      std::string(c.key) + " " + std::to_string(c.notes.size()) + " notes from " +
                          std::to_string(c.notes.empty() ? 0 : *c.notes.begin()));
    }
}

TEST(TargetLine, SymbolNumeralAndKey) {
    const MusicalKey f_dur = key_named("F-dur");
    // The chord carries its symbol already named, so the line takes no naming of its own: Bb and B
    // below come from how the chord was built, and the key reads F-dur in both.
    EXPECT_EQ(progression_target_line(diatonic_chord(f_dur, 4, DiatonicSize::Triad), f_dur),
              "ZAGRAJ: Bb (IV, F-dur)");
    EXPECT_EQ(progression_target_line(
                  diatonic_chord(f_dur, 4, DiatonicSize::Triad, NoteNaming::Polish), f_dur),
              "ZAGRAJ: B (IV, F-dur)");
    const MusicalKey a_moll = key_named("a-moll");
    EXPECT_EQ(progression_target_line(diatonic_chord(a_moll, 7, DiatonicSize::Triad), a_moll),
              "ZAGRAJ: G#dim (vii°, a-moll)");
    const MusicalKey h_moll = key_named("h-moll");
    EXPECT_EQ(progression_target_line(
                  diatonic_chord(h_moll, 2, DiatonicSize::Seventh, NoteNaming::Polish), h_moll),
              "ZAGRAJ: Cism7b5 (iiø7, h-moll)");
    const MusicalKey c_dur = key_named("C-dur");
    // degree_of's result is dereferenced unchecked; the same root, suffix and bass are among the
    // cases that must be found in the DegreeOf test above. An inversion keeps its slash in the
    // line and its plain numeral.
    EXPECT_EQ(progression_target_line(*degree_of(c_dur, 0, "", 4), c_dur),
              "ZAGRAJ: C/E (I, C-dur)");
}
