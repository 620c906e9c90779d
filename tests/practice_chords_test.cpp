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
    EXPECT_EQ(suffixes.size(), PRACTICE_CHORD_TYPES.size());
    EXPECT_EQ(ids.size(), PRACTICE_CHORD_TYPES.size());
    EXPECT_EQ(shapes.size(), PRACTICE_CHORD_TYPES.size());
    EXPECT_EQ(practice_type_index("maj15"), -1);
}

// The wider vocabulary, as a teacher lists it: the tones that must sound and those that may be
// left out, in semitones above the root. Every root: the required tones alone are right, all the
// tones are right, each required tone left out is "Brakuje", a tone outside the chord is
// "Zbedne", and the hint sounds the chord.
TEST(PracticeChordTypes, WiderVocabularyRequiredAndOptionalTonesOnEveryRoot) {
    struct Case {
        const char* suffix;
        std::set<int> required;
        std::set<int> optional;
    };
    const Case cases[] = {
        {"7#5", {0, 4, 8, 10}, {}},         {"7b5", {0, 4, 6, 10}, {}},
        {"7#11", {0, 4, 6, 10}, {7}},       {"7b13", {0, 4, 8, 10}, {7}},
        {"7alt", {0, 4, 10}, {1, 3, 6, 8}}, {"7b9b13", {0, 1, 4, 8, 10}, {7}},
        {"7#9#5", {0, 3, 4, 8, 10}, {}},    {"13", {0, 4, 9, 10}, {2, 5, 7}},
        {"13b9", {0, 1, 4, 9, 10}, {5, 7}}, {"13#11", {0, 4, 6, 9, 10}, {2, 7}},
        {"maj7#11", {0, 4, 6, 11}, {7}},    {"maj13", {0, 4, 9, 11}, {2, 7}},
        {"6/9", {0, 2, 4, 9}, {7}},         {"m6/9", {0, 2, 3, 9}, {7}},
        {"m11", {0, 3, 5, 10}, {2, 7}},     {"m13", {0, 3, 9, 10}, {2, 5, 7}},
        {"9sus4", {0, 2, 5, 10}, {7}},      {"11", {0, 4, 5, 10}, {2, 7}},
        {"add11", {0, 4, 5}, {7}},          {"madd9", {0, 2, 3}, {7}},
        {"dim(maj7)", {0, 3, 6, 11}, {}},   {"5", {0, 7}, {}},
    };
    ASSERT_EQ(std::size(cases) + 21, PRACTICE_CHORD_TYPES.size());
    for (const Case& c : cases) {
        const int t = practice_type_index(c.suffix);
        ASSERT_GE(t, 21) << c.suffix;
        const bool altered = std::string(c.suffix) == "7alt";
        for (int root = 0; root < 12; ++root) {
            const PracticeItem target{root, t, 0};
            const std::string what = practice_symbol(target);
            const auto notes = [root](const std::set<int>& intervals) {
                std::set<int> played;
                for (int interval : intervals)
                    played.insert(48 + root + interval);
                return played;
            };
            std::set<int> all = c.required;
            all.insert(c.optional.begin(), c.optional.end());
            std::set<int> with_one = c.required;
            if (altered)
                with_one.insert(1);
            EXPECT_TRUE(check_answer(target, notes(with_one)).right) << what;
            EXPECT_TRUE(check_answer(target, notes(all)).right) << what;
            for (int optional : c.optional) {
                std::set<int> one = c.required;
                one.insert(optional);
                EXPECT_TRUE(check_answer(target, notes(one)).right) << what << " +" << optional;
            }
            EXPECT_EQ(practice_chord_size(target), static_cast<int>(with_one.size())) << what;
            if (altered) {
                const AnswerCheck plain = check_answer(target, notes(c.required));
                EXPECT_FALSE(plain.right) << what;
                EXPECT_TRUE(plain.no_tension) << what;
                EXPECT_NE(describe_mistake(plain).find("Brakuje alteracji"), std::string::npos);
                // The natural fifth and ninth are no part of it.
                for (int natural : {2, 7}) {
                    std::set<int> wrong = all;
                    wrong.insert(natural);
                    EXPECT_FALSE(check_answer(target, notes(wrong)).right) << what;
                }
            }
            for (int left_out : c.required) {
                if (left_out == 0)
                    continue; // the bass would change
                std::set<int> played = all;
                played.erase(left_out);
                const AnswerCheck check = check_answer(target, notes(played));
                EXPECT_FALSE(check.right) << what << " -" << left_out;
                EXPECT_EQ(check.missing, std::vector<int>{(root + left_out) % 12}) << what;
                EXPECT_EQ(describe_mistake(check).rfind("Brakuje: ", 0), 0u) << what;
            }
            for (int outside = 1; outside < 12; ++outside) {
                if (all.contains(outside))
                    continue;
                std::set<int> played = all;
                played.insert(outside);
                const AnswerCheck check = check_answer(target, notes(played));
                EXPECT_FALSE(check.right) << what << " +" << outside;
                EXPECT_EQ(check.extra, std::vector<int>{(root + outside) % 12}) << what;
            }
            // The tones and their reading by the chord-symbol reader's rules agree.
            EXPECT_EQ(practice_required_pitch_classes({0, t, 0}), c.required) << what;
            EXPECT_EQ(practice_pitch_classes({0, t, 0}), all) << what;
            // Every inversion the drill asks is played by its hint.
            for (int inv = 0; inv < static_cast<int>(PRACTICE_CHORD_TYPES[t].intervals.size());
                 ++inv) {
                if (!practice_inversion_allowed(t, inv))
                    continue;
                const PracticeItem it{root, t, inv};
                const std::set<int> hint = practice_hint_notes(it, 48);
                EXPECT_TRUE(check_answer(it, hint).right) << practice_symbol(it);
                EXPECT_LT(*hint.rbegin(), 48 + 24) << practice_symbol(it);
                EXPECT_EQ(parse_practice_item_id(practice_item_id(it)), it);
            }
        }
    }
    // Symbols as charts write them, tensions after the number; a tension is never a bass.
    EXPECT_EQ(practice_symbol(item(0, "7#9#5", 0)), "C7#9#5");
    EXPECT_EQ(practice_symbol(item(10, "13#11", 0)), "Bb13#11");
    EXPECT_EQ(practice_symbol(item(2, "m11", 2)), "Dm11/F");
    EXPECT_EQ(practice_symbol(item(7, "7alt", 0)), "G7alt");
    EXPECT_EQ(practice_symbol(item(0, "6/9", 0)), "C6/9");
    EXPECT_EQ(practice_symbol(item(4, "5", 0)), "E5");
    EXPECT_FALSE(practice_inversion_allowed(practice_type_index("13"), 1)); // the ninth
    EXPECT_FALSE(practice_inversion_allowed(practice_type_index("13"), 4)); // the optional fifth
    EXPECT_TRUE(practice_inversion_allowed(practice_type_index("13"), 6));  // the seventh
    // Played notes named with the wider vocabulary, optional tones left out.
    EXPECT_EQ(name_with_practice_types({48, 52, 57, 58}), "C13");
    EXPECT_EQ(name_with_practice_types({43, 47, 53, 56, 58}), "G7alt");
    EXPECT_EQ(name_with_practice_types({48, 52, 55, 59, 66}), "Cmaj7#11");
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
                    // On the piano (A0..C8), within the keys' two octaves where they are on it.
                    EXPECT_GE(*hint.begin(), 21) << id << " from " << base;
                    EXPECT_LE(*hint.rbegin(), 108) << id << " from " << base;
                    if (base >= 21 && base + 23 <= 108) {
                        EXPECT_GE(*hint.begin(), base) << id;
                        EXPECT_LT(*hint.rbegin(), base + 24) << id;
                    }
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
// those tones, and a black-key root named once for its whole family (the triad it is built on),
// as a table of the five black keys shows. Then the cases a learner met misspelled.
TEST(PracticeSpelling, EveryRootTypeAndInversionFromTheRootByIntervals) {
    // Letters above the root per type, as a textbook stacks them (the 9th on the second letter,
    // sus4 on the fourth, a sixth on the sixth, a diminished seventh on the seventh).
    const std::map<std::string, std::vector<int>> letters = {
        {"", {0, 2, 4}},
        {"m", {0, 2, 4}},
        {"dim", {0, 2, 4}},
        {"aug", {0, 2, 4}},
        {"sus4", {0, 3, 4}},
        {"sus2", {0, 1, 4}},
        {"7", {0, 2, 4, 6}},
        {"maj7", {0, 2, 4, 6}},
        {"m7", {0, 2, 4, 6}},
        {"dim7", {0, 2, 4, 6}},
        {"m7b5", {0, 2, 4, 6}},
        {"6", {0, 2, 4, 5}},
        {"m6", {0, 2, 4, 5}},
        {"add9", {0, 1, 2, 4}},
        {"9", {0, 1, 2, 4, 6}},
        {"maj9", {0, 1, 2, 4, 6}},
        {"m9", {0, 1, 2, 4, 6}},
        {"7sus4", {0, 3, 4, 6}},
        {"mmaj7", {0, 2, 4, 6}},
        {"7b9", {0, 1, 2, 4, 6}},
        {"7#9", {0, 1, 2, 4, 6}},
        {"7#5", {0, 2, 4, 6}},
        {"7b5", {0, 2, 4, 6}},
        {"7#11", {0, 2, 3, 4, 6}},
        {"7b13", {0, 2, 4, 5, 6}},
        {"7alt", {0, 1, 1, 2, 3, 5, 6}},
        {"7b9b13", {0, 1, 2, 4, 5, 6}},
        {"7#9#5", {0, 1, 2, 4, 6}},
        {"13", {0, 1, 2, 3, 4, 5, 6}},
        {"13b9", {0, 1, 2, 3, 4, 5, 6}},
        {"13#11", {0, 1, 2, 3, 4, 5, 6}},
        {"maj7#11", {0, 2, 3, 4, 6}},
        {"maj13", {0, 1, 2, 4, 5, 6}},
        {"6/9", {0, 1, 2, 4, 5}},
        {"m6/9", {0, 1, 2, 4, 5}},
        {"m11", {0, 1, 2, 3, 4, 6}},
        {"m13", {0, 1, 2, 3, 4, 5, 6}},
        {"9sus4", {0, 1, 3, 4, 6}},
        {"11", {0, 1, 2, 3, 4, 6}},
        {"add11", {0, 2, 3, 4}},
        {"madd9", {0, 1, 2, 4}},
        {"dim(maj7)", {0, 2, 4, 6}},
        {"5", {0, 4}},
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
    // The family of each type by its triad, and the root name of each family on the black keys
    // C#/Db, D#/Eb, F#/Gb, G#/Ab, A#/Bb: the tonic of the root's dur key for major chords (with
    // sus, sixths, sevenths, ninths) and of its moll key for minor ones, except where that name
    // would give the family a double sharp or flat the other avoids (F#aug's C##; Ebdim's Bbb,
    // Bbdim7's Abb).
    const std::map<std::string, ChordFamily> families = {
        {"", ChordFamily::Major},          {"m", ChordFamily::Minor},
        {"dim", ChordFamily::Diminished},  {"aug", ChordFamily::Augmented},
        {"sus4", ChordFamily::Major},      {"sus2", ChordFamily::Major},
        {"7", ChordFamily::Major},         {"maj7", ChordFamily::Major},
        {"m7", ChordFamily::Minor},        {"dim7", ChordFamily::Diminished},
        {"m7b5", ChordFamily::Diminished}, {"6", ChordFamily::Major},
        {"m6", ChordFamily::Minor},        {"add9", ChordFamily::Major},
        {"9", ChordFamily::Major},         {"maj9", ChordFamily::Major},
        {"m9", ChordFamily::Minor},        {"7sus4", ChordFamily::Major},
        {"mmaj7", ChordFamily::Minor},     {"7b9", ChordFamily::Major},
        {"7#9", ChordFamily::Major},       {"7#5", ChordFamily::Augmented},
        {"7b5", ChordFamily::Major},       {"7#11", ChordFamily::Major},
        {"7b13", ChordFamily::Major},      {"7alt", ChordFamily::Major},
        {"7b9b13", ChordFamily::Major},    {"7#9#5", ChordFamily::Augmented},
        {"13", ChordFamily::Major},        {"13b9", ChordFamily::Major},
        {"13#11", ChordFamily::Major},     {"maj7#11", ChordFamily::Major},
        {"maj13", ChordFamily::Major},     {"6/9", ChordFamily::Major},
        {"m6/9", ChordFamily::Minor},      {"m11", ChordFamily::Minor},
        {"m13", ChordFamily::Minor},       {"9sus4", ChordFamily::Major},
        {"11", ChordFamily::Major},        {"add11", ChordFamily::Major},
        {"madd9", ChordFamily::Minor},     {"dim(maj7)", ChordFamily::Diminished},
        {"5", ChordFamily::Major},
    };
    const std::map<ChordFamily, std::map<int, std::string>> black_roots = {
        {ChordFamily::Major, {{1, "Db"}, {3, "Eb"}, {6, "F#"}, {8, "Ab"}, {10, "Bb"}}},
        {ChordFamily::Minor, {{1, "C#"}, {3, "Eb"}, {6, "F#"}, {8, "G#"}, {10, "Bb"}}},
        {ChordFamily::Diminished, {{1, "C#"}, {3, "D#"}, {6, "F#"}, {8, "G#"}, {10, "A#"}}},
        {ChordFamily::Augmented, {{1, "Db"}, {3, "Eb"}, {6, "Gb"}, {8, "Ab"}, {10, "Bb"}}},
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
                const ChordFamily family = families.at(type.suffix);
                EXPECT_EQ(practice_chord_family(static_cast<int>(t)), family) << what;
                if (black) {
                    EXPECT_EQ(note_name(tones[0], NoteNaming::International),
                              black_roots.at(family).at(root))
                        << what;
                }
                for (const SpelledNote& tone : tones)
                    EXPECT_LE(std::abs(tone.alter), 2) << what;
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
        {item(1, "7", 0), "Db7", "Db F Ab Cb"},           // Des-dur's tonic, as Db
        {item(8, "", 0), "Ab", "Ab C Eb"},
        {item(3, "m", 0), "Ebm", "Eb Gb Bb"}, // es-moll's tonic, as Ebm6 and Ebm9
        {item(3, "sus4", 0), "Ebsus4", "Eb Ab Bb"},
        {item(3, "m9", 0), "Ebm9", "Eb F Gb Bb Db"},
        {item(8, "sus4", 0), "Absus4", "Ab Db Eb"}, // beside Ab7, not G#sus4
        {item(6, "aug", 0), "Gbaug", "Gb Bb D"},    // not F#aug with its C##
        {item(6, "7", 0), "F#7", "F# A# C# E"},
        {item(8, "mmaj7", 0), "G#mmaj7", "G# B D# F##"}, // gis-moll's leading tone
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

// Every target the chord drill can ask, on all roots and on each key's roots, in every type and
// inversion it asks, and every chord of the progression drill in every key: no triple sharp or
// flat, one name for a root within a chord family through the drill, and inversions only onto a
// tone of the triad or seventh (or the sus chord's fourth or second), as textbooks number them.
TEST(DrillTargets, NoTripleAccidentalOneRootNamePerFamilyAndTextbookInversions) {
    // The inversions asked per type: never onto a ninth (add9, 9, maj9, m9, 7b9, 7#9: the tone
    // at index 1) or an added sixth (6, m6: index 3).
    const std::map<std::string, std::set<int>> inversions = {
        {"", {0, 1, 2}},
        {"m", {0, 1, 2}},
        {"dim", {0, 1, 2}},
        {"aug", {0, 1, 2}},
        {"sus4", {0, 1, 2}},
        {"sus2", {0, 1, 2}},
        {"7", {0, 1, 2, 3}},
        {"maj7", {0, 1, 2, 3}},
        {"m7", {0, 1, 2, 3}},
        {"dim7", {0, 1, 2, 3}},
        {"m7b5", {0, 1, 2, 3}},
        {"6", {0, 1, 2}},
        {"m6", {0, 1, 2}},
        {"add9", {0, 2, 3}},
        {"9", {0, 2, 3, 4}},
        {"maj9", {0, 2, 3, 4}},
        {"m9", {0, 2, 3, 4}},
        {"7sus4", {0, 1, 2, 3}},
        {"mmaj7", {0, 1, 2, 3}},
        {"7b9", {0, 2, 3, 4}},
        {"7#9", {0, 2, 3, 4}},
        // The wider vocabulary: on a third, fifth or seventh that must sound.
        {"7#5", {0, 1, 2, 3}},
        {"7b5", {0, 1, 2, 3}},
        {"7#11", {0, 1, 4}},
        {"7b13", {0, 1, 4}},
        {"7alt", {0, 3, 6}},
        {"7b9b13", {0, 2, 5}},
        {"7#9#5", {0, 2, 3, 4}},
        {"13", {0, 2, 6}},
        {"13b9", {0, 2, 6}},
        {"13#11", {0, 2, 6}},
        {"maj7#11", {0, 1, 4}},
        {"maj13", {0, 2, 5}},
        {"6/9", {0, 2}},
        {"m6/9", {0, 2}},
        {"m11", {0, 2, 5}},
        {"m13", {0, 2, 6}},
        {"9sus4", {0, 2, 4}},
        {"11", {0, 2, 5}},
        {"add11", {0, 1}},
        {"madd9", {0, 2}},
        {"dim(maj7)", {0, 1, 2, 3}},
        {"5", {0, 1}},
    };
    std::vector<std::string> suffixes;
    for (const PracticeChordType& type : PRACTICE_CHORD_TYPES)
        suffixes.emplace_back(type.suffix);
    std::vector<std::string> drills{"wszystkie"};
    drills.insert(drills.end(), PRACTICE_KEY_NAMES.begin(), PRACTICE_KEY_NAMES.end());
    int targets = 0;
    for (const std::string& drill : drills) {
        const std::optional<MusicalKey> key = parse_key(drill);
        std::vector<int> roots{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        if (key)
            roots = *key_root_pitch_classes(drill);
        std::map<std::pair<int, ChordFamily>, std::string> root_names;
        std::map<std::pair<int, int>, std::set<int>> asked;
        for (const PracticeItem& target : practice_pool(suffixes, roots, true)) {
            const std::string what = drill + " " + practice_item_id(target);
            asked[{target.type, target.root}].insert(target.inversion);
            const std::vector<SpelledNote> tones = practice_chord_tones(target, key);
            for (const SpelledNote& tone : tones)
                EXPECT_LE(std::abs(tone.alter), 2) << what;
            const std::string root = note_name(tones[0], NoteNaming::International);
            const auto [named, added] =
                root_names.try_emplace({target.root, practice_chord_family(target.type)}, root);
            EXPECT_EQ(named->second, root) << what << " " << practice_symbol(target, {key, {}});
            for (NoteNaming naming : {NoteNaming::International, NoteNaming::Polish}) {
                const std::string symbol = practice_symbol(target, {key, naming});
                EXPECT_EQ(symbol.find("###"), std::string::npos) << what << " " << symbol;
                EXPECT_EQ(symbol.find("bbb"), std::string::npos) << what << " " << symbol;
            }
            ++targets;
        }
        for (const auto& [type_root, inversions_asked] : asked)
            EXPECT_EQ(inversions_asked, inversions.at(PRACTICE_CHORD_TYPES[type_root.first].suffix))
                << drill << " " << PRACTICE_CHORD_TYPES[type_root.first].suffix;
    }
    EXPECT_GT(targets, 29 * 7 * 60);
    for (const MusicalKey& key : ALL_KEYS)
        for (const Progression* progression : progressions_for(key.mode))
            for (DiatonicSize size : {DiatonicSize::Triad, DiatonicSize::Seventh})
                for (const DiatonicChord& chord : realize_progression(*progression, key, size))
                    for (const SpelledNote& tone : chord.tones)
                        EXPECT_LE(std::abs(tone.alter), 2) << key_name(key) << " " << chord.symbol;

    // The chords a learner met written with a triple accidental, respelled as a teacher would,
    // their whole family with them; the rest of the key keeps its letters.
    struct Case {
        const char* key;
        PracticeItem item;
        const char* symbol;
    };
    const Case cases[] = {
        {"Fis-dur", item(5, "7#9", 0), "F7#9"},    // not E#7#9 with its F###
        {"Fis-dur", item(5, "7", 0), "F7"},        // its family
        {"Fis-dur", item(5, "m7b5", 0), "E#m7b5"}, // vii: its family needs no triple
        {"Ges-dur", item(11, "dim7", 0), "Bdim7"}, // not Cbdim7 with its Bbbb
        {"Ges-dur", item(11, "", 0), "Cb"},
        {"Cis-dur", item(0, "aug", 0), "Caug"}, // not B#aug with its F###
        {"Cis-dur", item(0, "m", 0), "B#m"},
        {"Ces-dur", item(4, "dim7", 3), "Edim7/Db"}, // not Fbdim7 with its Ebbb
    };
    for (const Case& c : cases)
        EXPECT_EQ(practice_symbol(c.item, {parse_key(c.key), {}}), c.symbol) << c.key;
}

// A note outside the chord in "Brakuje" / "Zbedne" and on the "Grasz:" line, named as the key
// writes it alone: plain letters where a textbook writes them, never a needless double.
TEST(PracticeSpelling, NotesOutsideTheChordAsTheKeyWritesThem) {
    struct Case {
        const char* key;
        PracticeItem target;
        std::set<int> played;
        const char* text;
    };
    const Case cases[] = {
        // B major in H-dur with a G: G, not F##.
        {"H-dur", item(11, "", 0), {59, 63, 66, 67}, "Zbedne: G"},
        // F# major in Fis-dur with D and G: D and G, not C## and F##.
        {"Fis-dur", item(6, "", 0), {54, 58, 61, 62, 67}, "Zbedne: D G"},
        // Eb minor in es-moll with an A: A, not Bbb.
        {"es-moll", item(3, "m", 0), {51, 54, 57, 58}, "Zbedne: A"},
        // A major in A-dur with an F: F, not E#.
        {"A-dur", item(9, "", 0), {57, 61, 64, 65}, "Zbedne: F"},
        // Chromatic black keys: sharps in a sharp key, flats in a flat key.
        {"D-dur", item(2, "", 0), {50, 54, 57, 58}, "Zbedne: A#"},
        {"F-dur", item(5, "", 0), {53, 57, 60, 61}, "Zbedne: Db"},
        // A key's raised leading tone stays the key's: F## in gis-moll.
        {"gis-moll", item(8, "m", 0), {56, 59, 63, 67}, "Zbedne: F##"},
        // No key: a white key by its letter (E, not Fb, for Db minor's third).
        {"", item(1, "", 0), {49, 52, 56}, "Brakuje: F  Zbedne: E"},
    };
    for (const Case& c : cases) {
        const std::optional<MusicalKey> key = parse_key(c.key);
        EXPECT_EQ(describe_mistake(check_answer(c.target, c.played), c.target, {key, {}}), c.text)
            << c.key;
    }
    EXPECT_EQ(name_with_practice_types({55, 59, 62}, {parse_key("H-dur"), {}}), "G");
    EXPECT_EQ(name_with_practice_types({50, 54, 57}, {parse_key("Fis-dur"), {}}), "D");
    EXPECT_EQ(name_with_practice_types({57, 60, 64}, {parse_key("es-moll"), {}}), "Am");
}
