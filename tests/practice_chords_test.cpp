// The practice mode's chord vocabulary: types, symbols, ids, hint voicings, keys, the answer check
// and the extended chord names.
#include "practice/chords.hpp"
#include "theory/theory.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace {

PracticeItem item(int root, const char* suffix, int inversion) {
    return {root, practice_type_index(suffix), inversion};
}

} // namespace

TEST(PracticeChordTypes, AgreeWithTheChordDictionaryAndAreDistinct) {
    for (const auto& [intervals, suffix] : CHORD_DICTIONARY) {
        const int t = practice_type_index(suffix);
        ASSERT_GE(t, 0) << suffix;
        const std::vector<int>& ours = PRACTICE_CHORD_TYPES[t].intervals;
        EXPECT_EQ(std::set<int>(ours.begin(), ours.end()), intervals) << suffix;
    }
    std::set<std::string> suffixes, ids;
    std::set<std::set<int>> shapes;
    for (const PracticeChordType& type : PRACTICE_CHORD_TYPES) {
        suffixes.insert(type.suffix);
        ids.insert(type.id);
        shapes.insert(std::set<int>(type.intervals.begin(), type.intervals.end()));
        EXPECT_EQ(type.intervals.front(), 0) << type.suffix;
        EXPECT_TRUE(std::is_sorted(type.intervals.begin(), type.intervals.end())) << type.suffix;
    }
    EXPECT_EQ(suffixes.size(), 21u);
    EXPECT_EQ(ids.size(), 21u);
    EXPECT_EQ(shapes.size(), 21u);
    EXPECT_EQ(practice_type_index("maj13"), -1);
}

TEST(PracticeSymbol, EveryTypeWithItsBass) {
    struct Case {
        int root;
        const char* suffix;
        int inversion;
        const char* symbol;
    };
    const Case cases[] = {
        {0, "", 0, "C"},
        {2, "m", 1, "Dm/F"},
        {11, "dim", 2, "Bdim/F"},
        {8, "aug", 1, "Abaug/C"},
        {7, "sus4", 2, "Gsus4/D"},
        {2, "sus2", 1, "Dsus2/E"},
        {7, "7", 1, "G7/B"},
        {5, "maj7", 3, "Fmaj7/E"},
        {9, "m7", 3, "Am7/G"},
        {1, "dim7", 2, "C#dim7/G"},
        {11, "m7b5", 3, "Bm7b5/A"},
        {0, "6", 3, "C6/A"},
        {4, "m6", 2, "Em6/B"},
        {10, "add9", 1, "Bbadd9/C"},
        {7, "9", 1, "G9/A"},
        {0, "maj9", 4, "Cmaj9/B"},
        {2, "m9", 2, "Dm9/F"},
        {7, "7sus4", 1, "G7sus4/C"},
        {0, "mmaj7", 3, "Cmmaj7/B"},
        {7, "7b9", 1, "G7b9/Ab"},
        {4, "7#9", 2, "E7#9/G#"},
        {6, "m7b5", 0, "F#m7b5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(practice_symbol(item(c.root, c.suffix, c.inversion)), c.symbol) << c.symbol;
}

// Every item of every type, root and inversion: distinct symbols and ids, ids that read back, and
// a hint voicing on the computer keyboard that the answer check accepts in every octave.
TEST(PracticeItems, EveryItemHasItsOwnSymbolIdAndAPlayableHint) {
    std::set<std::string> symbols, ids;
    int count = 0;
    for (int t = 0; t < 21; ++t)
        for (int root = 0; root < 12; ++root)
            for (int inv = 0; inv < practice_chord_size({root, t, 0}); ++inv) {
                const PracticeItem it{root, t, inv};
                ++count;
                symbols.insert(practice_symbol(it));
                const std::string id = practice_item_id(it);
                ids.insert(id);
                EXPECT_EQ(parse_practice_item_id(id), it) << id;
                for (int base = 0; base <= 108; base += 12) {
                    const std::set<int> hint = practice_hint_notes(it, base);
                    ASSERT_EQ(static_cast<int>(hint.size()), practice_chord_size(it)) << id;
                    EXPECT_GE(*hint.begin(), base) << id;
                    EXPECT_LT(*hint.rbegin(), base + 24) << id; // the two octaves of the keys
                    EXPECT_TRUE(check_answer(it, hint).right) << id << " from " << base;
                }
            }
    EXPECT_EQ(static_cast<int>(symbols.size()), count);
    EXPECT_EQ(static_cast<int>(ids.size()), count);
    EXPECT_EQ(practice_item_id(item(7, "7", 1)), "G:7:1");
    EXPECT_EQ(practice_item_id(item(0, "", 0)), "C:dur:0");
    EXPECT_EQ(practice_hint_notes(item(7, "7", 1), 60), (std::set<int>{71, 74, 77, 79}));
    EXPECT_EQ(practice_hint_notes(item(0, "", 0), 48), (std::set<int>{48, 52, 55}));
    for (const char* bad : {"", "C", "C:dur", "H:dur:0", "C:maj:0", "C:dur:3", "C:7:x", "C:7:10"})
        EXPECT_FALSE(parse_practice_item_id(bad)) << bad;
}

TEST(KeyRoots, NaturalScalesOfEveryKeyAndRelativeKeysAgree) {
    EXPECT_EQ(key_root_pitch_classes("C-dur"), (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(key_root_pitch_classes("Es-dur"), (std::vector<int>{3, 5, 7, 8, 10, 0, 2}));
    EXPECT_EQ(key_root_pitch_classes("fis-moll"), (std::vector<int>{6, 8, 9, 11, 1, 2, 4}));
    EXPECT_EQ(key_root_pitch_classes("Ces-dur"), key_root_pitch_classes("H-dur"));
    EXPECT_FALSE(key_root_pitch_classes("X-dur"));
    EXPECT_FALSE(key_root_pitch_classes("c-dur"));
    const std::pair<const char*, const char*> relative[] = {
        {"C-dur", "a-moll"},     {"G-dur", "e-moll"},   {"D-dur", "h-moll"},
        {"A-dur", "fis-moll"},   {"E-dur", "cis-moll"}, {"H-dur", "gis-moll"},
        {"Fis-dur", "dis-moll"}, {"F-dur", "d-moll"},   {"B-dur", "g-moll"},
        {"Es-dur", "c-moll"},    {"As-dur", "f-moll"},  {"Des-dur", "b-moll"},
        {"Ges-dur", "es-moll"}};
    for (const auto& [major, minor] : relative) {
        const auto a = key_root_pitch_classes(major);
        const auto b = key_root_pitch_classes(minor);
        ASSERT_TRUE(a && b) << major;
        EXPECT_EQ(std::set<int>(a->begin(), a->end()), std::set<int>(b->begin(), b->end()))
            << major << " " << minor;
    }
    EXPECT_EQ(PRACTICE_KEY_NAMES.size(), 28u);
    for (const std::string& key : PRACTICE_KEY_NAMES)
        EXPECT_TRUE(key_root_pitch_classes(key)) << key;
}

TEST(PracticePool, TypesRootsAndInversions) {
    std::vector<int> all(12);
    for (int i = 0; i < 12; ++i)
        all[i] = i;
    EXPECT_EQ(practice_pool({"", "m"}, all, false).size(), 24u);
    const auto pool = practice_pool({"7", "nonsense", ""}, {0, 2, 4, 5, 7, 9, 11}, true);
    EXPECT_EQ(pool.size(), 7u * 3 + 7u * 4);
    EXPECT_EQ(pool.front(), item(0, "", 0));
    EXPECT_EQ(pool.back(), item(11, "7", 3));
}

TEST(CheckAnswer, RightMissingExtraAndBass) {
    struct Case {
        PracticeItem target;
        std::set<int> notes;
        bool right;
        bool wrong;
        const char* mistake;
    };
    const Case cases[] = {
        {item(0, "", 0), {60, 64, 67}, true, false, ""},
        {item(0, "", 0), {48, 64, 67, 72, 76}, true, false, ""}, // wide, doubled
        {item(0, "", 0), {64, 67, 72}, false, true, "Bas: E zamiast C"},
        {item(0, "", 1), {52, 60, 67}, true, false, ""},
        {item(0, "", 0), {60, 64}, false, false, "Brakuje: G"},     // still building
        {item(0, "", 0), {60, 72, 76}, false, false, "Brakuje: G"}, // doubling, 2 classes
        {item(0, "", 0), {60, 65, 67}, false, true, "Brakuje: E  Zbedne: F"},
        {item(0, "", 0), {60, 64, 67, 70}, false, true, "Zbedne: A#"},
        {item(0, "m", 0), {60, 64, 67}, false, true, "Brakuje: D#  Zbedne: E"},
        {item(7, "7", 1), {59, 62, 65, 67}, true, false, ""},
        {item(7, "7", 1), {55, 59, 62, 65}, false, true, "Bas: G zamiast B"},
        {item(7, "7", 1), {53, 59, 62, 64}, false, true, "Brakuje: G  Zbedne: E  Bas: F zamiast B"},
        {item(7, "9", 0), {43, 59, 62, 65, 69}, true, false, ""},
        {item(7, "9", 0), {43, 59, 62, 65}, false, false, "Brakuje: A"},
        {item(0, "", 0), {}, false, false, "Brakuje: C E G"},
    };
    for (const Case& c : cases) {
        const AnswerCheck check = check_answer(c.target, c.notes);
        const std::string what = practice_symbol(c.target) + " " + testing::PrintToString(c.notes);
        EXPECT_EQ(check.right, c.right) << what;
        EXPECT_EQ(check.wrong, c.wrong) << what;
        EXPECT_EQ(describe_mistake(check), c.mistake) << what;
    }
}

TEST(NameWithPracticeTypes, ExtendedVocabularyBassFirstThenCommonerType) {
    struct Case {
        std::set<int> notes;
        const char* name;
    };
    const Case cases[] = {
        {{55, 57, 60, 64}, "Am7/G"}, // Am7 before C6: the commoner type
        {{57, 60, 64, 67}, "Am7"},
        {{60, 64, 67, 69}, "C6"}, // the bass as root first
        {{60, 62, 64, 67}, "Cadd9"},
        {{62, 64, 67, 72}, "Cadd9/D"},
        {{55, 59, 62, 65, 68}, "G7b9"},
        {{52, 55, 58, 60, 62}, "C9/E"},
        {{48, 51, 55, 59}, "Cmmaj7"},
        {{60, 64, 67}, "C"},
        {{64, 67, 72}, "C/E"},
        {{65, 67, 72}, "Fsus2"},
        {{60, 64}, "C + E (Interwal: 4 poltonow)"},
        {{}, "Brak wcisnietych klawiszy"},
        {{60, 61, 62}, "Nieznany akord / Zlozone brzmienie"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name_with_practice_types(c.notes), c.name) << c.name;
}

TEST(PracticeSpelling, ChordDrillSymbolsInTheirKeyAndInPolish) {
    const auto key = [](const char* name) { return parse_key(name); };
    struct Case {
        std::optional<MusicalKey> key;
        NoteNaming naming;
        PracticeItem item;
        const char* symbol;
    };
    const Case cases[] = {
        {key("F-dur"), NoteNaming::International, item(10, "", 0), "Bb"},
        {key("F-dur"), NoteNaming::International, item(10, "maj7", 2), "Bbmaj7/F"},
        {key("F-dur"), NoteNaming::International, item(7, "m7", 1), "Gm7/Bb"},
        {key("Es-dur"), NoteNaming::International, item(3, "7", 1), "Eb7/G"},
        {key("Es-dur"), NoteNaming::International, item(8, "", 0), "Ab"},
        {key("Es-dur"), NoteNaming::International, item(10, "7", 3), "Bb7/Ab"},
        {key("Es-dur"), NoteNaming::International, item(2, "dim", 2), "Ddim/Ab"},
        // Tones outside the key by their letter above the root.
        {key("C-dur"), NoteNaming::International, item(4, "7", 1), "E7/G#"},
        {key("C-dur"), NoteNaming::International, item(9, "7#9", 1), "A7#9/B#"},
        {key("C-dur"), NoteNaming::International, item(11, "dim7", 3), "Bdim7/Ab"},
        {key("D-dur"), NoteNaming::International, item(6, "m", 0), "F#m"},
        {key("a-moll"), NoteNaming::International, item(4, "", 1), "E/G#"},
        {key("Ces-dur"), NoteNaming::International, item(4, "", 0), "Fb"},
        {key("Fis-dur"), NoteNaming::International, item(5, "m7b5", 0), "E#m7b5"},
        {key("F-dur"), NoteNaming::Polish, item(10, "", 0), "B"},
        {key("F-dur"), NoteNaming::Polish, item(7, "m", 1), "Gm/B"},
        {key("Es-dur"), NoteNaming::Polish, item(8, "7", 1), "As7/C"},
        {key("H-dur"), NoteNaming::Polish, item(11, "maj7", 2), "Hmaj7/Fis"},
        {std::nullopt, NoteNaming::Polish, item(10, "m", 1), "Bm/Des"},
        {std::nullopt, NoteNaming::International, item(10, "m", 1), "Bbm/Db"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(practice_symbol(c.item, NoteSpelling{c.key, c.naming}), c.symbol) << c.symbol;

    // Every chord on a key's roots, in any type or inversion, starts with the key's own note.
    for (const char* name : {"F-dur", "B-dur", "Es-dur", "As-dur", "d-moll", "c-moll", "H-dur"}) {
        std::map<int, std::string> scale;
        for (const DiatonicChord& chord : diatonic_chords(*key(name), DiatonicSize::Triad))
            for (const SpelledNote& tone : chord.tones)
                scale[pitch_class_of(tone)] = note_name(tone, NoteNaming::International);
        for (const PracticeItem& i :
             practice_pool({"", "m7", "dim7", "7#9", "aug"}, *key_root_pitch_classes(name), true)) {
            const std::string symbol = practice_symbol(i, NoteSpelling{key(name), {}});
            const std::string root = scale.at(i.root);
            EXPECT_EQ(symbol.substr(0, root.size()), root) << name << " " << symbol;
            EXPECT_NE(symbol[root.size()], '#') << name << " " << symbol;
        }
    }
}

TEST(PracticeSpelling, NotesAloneMistakesAndPlayedChords) {
    const std::optional<MusicalKey> f_dur = parse_key("F-dur");
    const std::optional<MusicalKey> c_dur = parse_key("C-dur");
    // Pitch classes 0..11 alone.
    EXPECT_EQ(practice_note_name(10, {f_dur, NoteNaming::International}), "Bb");
    EXPECT_EQ(practice_note_name(10, {f_dur, NoteNaming::Polish}), "B");
    EXPECT_EQ(practice_note_name(11, {f_dur, NoteNaming::Polish}), "H");
    std::string in_c;
    for (int pc = 0; pc < 12; ++pc)
        in_c += practice_note_name(pc, {c_dur, NoteNaming::International}) + " ";
    EXPECT_EQ(in_c, "C C# D Eb E F F# G G# A Bb B ");
    std::string in_a_moll;
    for (int pc : {8, 3, 10})
        in_a_moll += practice_note_name(pc, {parse_key("a-moll"), NoteNaming::Polish}) + " ";
    EXPECT_EQ(in_a_moll, "Gis Dis B ");

    // Bb major in F-dur played as Bb D E: the missing F, the extra E.
    const PracticeItem b_flat = item(10, "", 0);
    const AnswerCheck wrong = check_answer(b_flat, {58, 62, 64});
    ASSERT_TRUE(wrong.wrong);
    EXPECT_EQ(describe_mistake(wrong, b_flat, {f_dur, NoteNaming::International}),
              "Brakuje: F  Zbedne: E");
    const AnswerCheck bass = check_answer(b_flat, {53, 58, 62});
    EXPECT_EQ(describe_mistake(bass, b_flat, {f_dur, NoteNaming::Polish}), "Bas: F zamiast B");
    const AnswerCheck missing = check_answer(item(3, "7", 0), {51, 55, 61, 62});
    EXPECT_EQ(describe_mistake(missing, item(3, "7", 0), {parse_key("Es-dur"), NoteNaming::Polish}),
              "Brakuje: B  Zbedne: D");
    // With no key the chord is spelled from its root, Eb7 with its Bb, not A#.
    EXPECT_EQ(describe_mistake(missing, item(3, "7", 0), {}), "Brakuje: Bb  Zbedne: D");

    EXPECT_EQ(name_with_practice_types({58, 62, 67}, {f_dur, NoteNaming::International}), "Gm/Bb");
    EXPECT_EQ(name_with_practice_types({46, 62, 65}, {f_dur, NoteNaming::Polish}), "B");
    EXPECT_EQ(name_with_practice_types({46, 58, 62}, {f_dur, NoteNaming::Polish}), "B D");
    EXPECT_EQ(name_with_practice_types({58, 62}, {}), identify_chord({58, 62}));
}

// With no key chosen, every chord on every root and in every inversion is spelled from its root
// by its intervals: each tone on the letter its interval names, the bass of a slash chord one of
// those tones, and a black-key root named so that its chord needs no double accidental the
// other name avoids. Then the cases a learner met misspelled.
TEST(PracticeSpelling, EveryRootTypeAndInversionFromTheRootByIntervals) {
    // Letters above the root per type, as a textbook stacks them (the 9th on the second letter,
    // sus4 on the fourth, a sixth on the sixth, a diminished seventh on the seventh).
    const std::map<std::string, std::vector<int>> letters = {
        {"", {0, 2, 4}},           {"m", {0, 2, 4}},         {"dim", {0, 2, 4}},
        {"aug", {0, 2, 4}},        {"sus4", {0, 3, 4}},      {"sus2", {0, 1, 4}},
        {"7", {0, 2, 4, 6}},       {"maj7", {0, 2, 4, 6}},   {"m7", {0, 2, 4, 6}},
        {"dim7", {0, 2, 4, 6}},    {"m7b5", {0, 2, 4, 6}},   {"6", {0, 2, 4, 5}},
        {"m6", {0, 2, 4, 5}},      {"add9", {0, 1, 2, 4}},   {"9", {0, 1, 2, 4, 6}},
        {"maj9", {0, 1, 2, 4, 6}}, {"m9", {0, 1, 2, 4, 6}},  {"7sus4", {0, 3, 4, 6}},
        {"mmaj7", {0, 2, 4, 6}},   {"7b9", {0, 1, 2, 4, 6}}, {"7#9", {0, 1, 2, 4, 6}},
    };
    const auto spelled_from = [&](const PracticeItem& it, SpelledNote root) {
        std::vector<SpelledNote> tones;
        const PracticeChordType& type = PRACTICE_CHORD_TYPES[it.type];
        for (std::size_t k = 0; k < type.intervals.size(); ++k) {
            SpelledNote tone{(root.letter + letters.at(type.suffix)[k]) % 7, 0};
            tone.alter = ((it.root + type.intervals[k] - pitch_class_of(tone)) % 12 + 18) % 12 - 6;
            tones.push_back(tone);
        }
        return tones;
    };
    const auto doubles = [](const std::vector<SpelledNote>& tones, bool skip_ninth) {
        int count = 0;
        for (std::size_t k = 0; k < tones.size(); ++k)
            count += (!skip_ninth || k != 1) && std::abs(tones[k].alter) >= 2 ? 1 : 0;
        return count;
    };
    int checked = 0;
    for (int root = 0; root < 12; ++root)
        for (std::size_t t = 0; t < PRACTICE_CHORD_TYPES.size(); ++t) {
            const PracticeChordType& type = PRACTICE_CHORD_TYPES[t];
            for (int inversion = 0; inversion < static_cast<int>(type.intervals.size());
                 ++inversion) {
                const PracticeItem it{root, static_cast<int>(t), inversion};
                const std::vector<SpelledNote> tones = practice_chord_tones(it, std::nullopt);
                const std::string what = practice_item_id(it);
                ASSERT_EQ(tones.size(), type.intervals.size()) << what;
                // The root: a white key stays plain; a black key is a sharp or a flat.
                const bool black = std::string("010100101010")[root] == '1';
                EXPECT_EQ(std::abs(tones[0].alter), black ? 1 : 0) << what;
                EXPECT_EQ(tones, spelled_from(it, tones[0])) << what;
                if (black) {
                    const SpelledNote other = tones[0].alter > 0
                                                  ? SpelledNote{(tones[0].letter + 1) % 7, -1}
                                                  : SpelledNote{(tones[0].letter + 6) % 7, 1};
                    const bool altered_ninth =
                        type.suffix == std::string("7b9") || type.suffix == std::string("7#9");
                    EXPECT_LE(doubles(tones, altered_ninth),
                              doubles(spelled_from(it, other), altered_ninth))
                        << what;
                }
                // The symbol: the root's name, the suffix, the bass one of the tones.
                const std::string symbol = practice_symbol(it, NoteSpelling{});
                std::string expected = note_name(tones[0], NoteNaming::International) + type.suffix;
                if (inversion > 0)
                    expected += "/" + note_name(tones[inversion], NoteNaming::International);
                EXPECT_EQ(symbol, expected) << what;
                ++checked;
            }
        }
    int items_per_root = 0;
    for (const PracticeChordType& type : PRACTICE_CHORD_TYPES)
        items_per_root += static_cast<int>(type.intervals.size());
    EXPECT_EQ(checked, 12 * items_per_root);

    struct Case {
        PracticeItem item;
        const char* symbol;
        const char* tones;
    };
    const Case cases[] = {
        {item(10, "7", 0), "Bb7", "Bb D F Ab"},           // not A#7 with its C##
        {item(1, "m7b5", 0), "C#m7b5", "C# E G B"},       // not Dbm7b5 with its Abb
        {item(0, "m7b5", 1), "Cm7b5/Eb", "C Eb Gb Bb"},   // was Cm7b5/D#
        {item(8, "7b9", 2), "Ab7b9/C", "Ab Bbb C Eb Gb"}, // was G#7b9/C
        {item(10, "7b9", 0), "Bb7b9", "Bb Cb D F Ab"},    // was A#7b9
        {item(5, "m7b5", 2), "Fm7b5/Cb", "F Ab Cb Eb"},   // was Fm7b5/B
        {item(1, "7", 0), "C#7", "C# E# G# B"},           // as good as Db7: the sharp stays
        {item(8, "", 0), "Ab", "Ab C Eb"},
        {item(3, "m", 0), "D#m", "D# F# A#"}, // as good as Ebm
        {item(6, "m", 0), "F#m", "F# A C#"},
        {item(3, "dim7", 0), "D#dim7", "D# F# A C"},
        {item(11, "dim7", 3), "Bdim7/Ab", "B D F Ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(practice_symbol(c.item, NoteSpelling{}), c.symbol);
        std::string names;
        for (const SpelledNote& tone : practice_chord_tones(c.item, std::nullopt))
            names += (names.empty() ? "" : " ") + note_name(tone, NoteNaming::International);
        EXPECT_EQ(names, c.tones) << c.symbol;
    }
    // Missing and extra notes follow the chord: Bb7 played as Bb D F A.
    EXPECT_EQ(
        describe_mistake(check_answer(item(10, "7", 0), {46, 50, 53, 57}), item(10, "7", 0), {}),
        "Brakuje: Ab  Zbedne: A");
    EXPECT_EQ(describe_mistake(check_answer(item(10, "7", 0), {46, 50, 53, 56, 61}),
                               item(10, "7", 0), {}),
              "Zbedne: Db");
    // A note outside the chord by its interval above the root: G minor's third played for G.
    EXPECT_EQ(describe_mistake(check_answer(item(7, "", 0), {55, 58, 62}), item(7, "", 0), {}),
              "Brakuje: B  Zbedne: Bb");
    EXPECT_EQ(describe_mistake(check_answer(item(7, "", 0), {55, 59, 62, 66}), item(7, "", 0), {},
                               MistakeText::Screen),
              "Zbędne: F#");
}

// A chord asked another way is an item of its own: its id names the way (the name's id stays as
// it was, so older history rows keep their meaning) and the pool holds each chord once per way.
TEST(PracticeItems, EachWayOfAskingHasItsOwnIdAndPoolItems) {
    struct Case {
        PracticeItem item;
        const char* id;
    };
    const Case cases[] = {
        {{0, 0, 0, ASK_NAME}, "C:dur:0"},
        {{7, practice_type_index("7"), 1, ASK_NOTES}, "G:7:1:nuty"},
        {{6, practice_type_index("m7b5"), 0, ASK_EAR}, "F#:m7b5:0:sluch"},
        {{2, practice_type_index("m"), 0, ASK_EAR_ROOT}, "D:m:0:sluch_pryma"},
        {{9, practice_type_index("7"), 2, ASK_EAR_QUALITY}, "A:7:2:sluch_jakosc"},
        {{11, practice_type_index("dim"), 0, ASK_EAR_CADENCE}, "B:dim:0:sluch_kadencja"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(practice_item_id(c.item), c.id);
        EXPECT_EQ(parse_practice_item_id(c.id), c.item) << c.id;
    }
    for (const char* bad :
         {"C:dur:0:nazwa", "C:dur:0:", "C:dur:0:ucho", "C:dur:0:nuty:x", "C:dur::nuty"})
        EXPECT_FALSE(parse_practice_item_id(bad)) << bad;
    EXPECT_EQ(practice_item_id({0, 0, 0, static_cast<int>(PRACTICE_ASK_WAYS.size())}), "?");
    for (std::size_t w = 0; w < PRACTICE_ASK_WAYS.size(); ++w)
        EXPECT_EQ(practice_ask_index(PRACTICE_ASK_WAYS[w]), static_cast<int>(w));
    EXPECT_EQ(practice_ask_index("słuch"), -1);

    // Each chord once per way, in table order whatever the order given; nothing given or only
    // unknown ways: by name.
    const std::vector<PracticeItem> pool =
        practice_pool({""}, {7, 0}, false, {ASK_EAR, ASK_NAME, ASK_EAR, 9});
    EXPECT_EQ(
        pool,
        (std::vector<PracticeItem>{
            {0, 0, 0, ASK_NAME}, {0, 0, 0, ASK_EAR}, {7, 0, 0, ASK_NAME}, {7, 0, 0, ASK_EAR}}));
    EXPECT_EQ(practice_pool({""}, {0}, false, {}),
              (std::vector<PracticeItem>{{0, 0, 0, ASK_NAME}}));
    EXPECT_EQ(practice_pool({""}, {0}, false, {-1}),
              (std::vector<PracticeItem>{{0, 0, 0, ASK_NAME}}));
}
