// The practice settings file and the default paths of the practice files.
#include "menu_fixtures.hpp"
#include "practice/progress_db.hpp"
#include "practice/settings.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// What one load gave: the settings and the text it printed on the error console, kept together so
// that a test can check both.
struct Loaded {
    PracticeSettings settings;
    std::string err;
};

// Writes text as practice.json and loads it. The file name is fixed because the expected messages
// contain it, and a second call with the same folder replaces the text of the first.
Loaded load_text(const ScratchDir& dir, const std::string& text) {
    const fs::path path = dir.path() / "practice.json";
    write_bytes(path, text);
    // The capture has to be in place before the load, or the messages would be missing from err.
    auto console = std::make_unique<ConsoleCapture>();
    Loaded loaded{load_practice_settings(path.string()), {}};
    // Read only now, after the load has printed what it had to say.
    loaded.err = console->err();
    return loaded;
}

// Sets or clears an environment variable for one test and puts it back.
class ScopedEnv {
public:
    // Keeps the old value as a copy before changing anything, since the pointer from getenv may
    // not survive a setenv. A null value clears the variable. The value is copied by setenv and
    // may be a temporary, but the name is kept as a pointer and must outlive this object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        // The 1 tells setenv to overwrite a value that is already there.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // A variable that was not set before is removed again rather than left as an empty string.
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    // No value means that the variable was not set, which is different from being set to an empty
    // string.
    std::optional<std::string> old_;
};

} // namespace

TEST(PracticeSettings, SavedSettingsLoadBackAndNoFileGivesDefaults) {
    ScratchDir dir;
    const std::string path = (dir.path() / "practice.json").string();
    // Started before the first load, so that the check below proves that a missing file is passed
    // over in silence, unlike an empty or damaged one.
    auto console = std::make_unique<ConsoleCapture>();
    EXPECT_EQ(load_practice_settings(path), PracticeSettings{});
    EXPECT_EQ(console->err(), "");
    // The empty suffix is the plain major chord, so the default drill has the major and the minor
    // triad.
    EXPECT_EQ(PracticeSettings{}.types, (std::vector<std::string>{"", "m"}));
    EXPECT_EQ(PracticeSettings{}.roots, "wszystkie");
    EXPECT_FALSE(PracticeSettings{}.inversions);

    // Each field set here gets a value other than its default, so a field lost in saving or
    // loading shows up as a difference. The two lists are in table order, because loading sorts
    // them that way and another order would not compare equal.
    PracticeSettings custom;
    custom.types = {"", "7", "m7b5", "7#9"};
    custom.roots = "Es-dur";
    custom.inversions = true;
    custom.drill = "progresje";
    custom.key = "fis-moll";
    custom.progressions = {"I-IV-V-I", "ii-V-I"};
    custom.cycle = true;
    custom.note_names = "polskie";
    // The file may hold any whole number from 1 to 1000 here, not just the lengths that the
    // settings screen steps through.
    custom.session_goal = 7;
    custom.voice_leading = true;
    custom.tempo = 72;
    // ASSERT, because without a written file the load below would give the defaults and report a
    // second, misleading failure.
    ASSERT_TRUE(save_practice_settings(path, custom));
    EXPECT_EQ(load_practice_settings(path), custom);
    // Replaced through a temporary file: nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // Missing parent folders make the save return false. They are not created, and nothing is
    // thrown.
    EXPECT_FALSE(save_practice_settings((dir.path() / "no/such/folder.json").string(), custom));
}

TEST(PracticeSettings, MissingWrongAndUnknownValuesTakeTheirDefaults) {
    ScratchDir dir;
    // Only two keys are present. The others take their defaults one by one without a message,
    // since leaving a key out is not a mistake.
    const Loaded some = load_text(dir, R"({"inversions": true, "roots": "G-dur"})");
    EXPECT_EQ(some.err, "");
    EXPECT_TRUE(some.settings.inversions);
    EXPECT_EQ(some.settings.roots, "G-dur");
    EXPECT_EQ(some.settings.types, PracticeSettings{}.types);
    // The notes of the G major scale as semitones above C, starting from the tonic and taken
    // modulo 12: 7, 9, 11, then 12 becomes 0, and so on up to 18, which becomes 6.
    EXPECT_EQ(practice_roots(some.settings), (std::vector<int>{7, 9, 11, 0, 2, 4, 6}));
    // Seven roots, three positions of a triad (root position and two inversions) and the two
    // default types give 42 items.
    EXPECT_EQ(practice_pool(some.settings).size(), 7u * 3 * 2);

    // Many mistakes in one file, to show that each bad value is dropped by itself and does not
    // spoil the rest. The unknown key "extra" stands last in the text but is reported first.
    const Loaded odd = load_text(dir, R"({"types": ["maj7", "xyz", 7, "", "maj7"],
        "roots": "Q-dur", "inversions": "tak", "drill": "skale", "key": "Fes-dur",
        "progressions": [1, "I-IV-V"], "note_names": 5, "extra": null})");
    // Each value ignored is named on the console, in ASCII; a key the program does not know too.
    EXPECT_EQ(odd.err, "[Cwiczenia] Pominieto w practice.json: nieznany klucz \"extra\"\n"
                       "[Cwiczenia] Pominieto w practice.json: nieznany typ akordu \"xyz\"\n"
                       "[Cwiczenia] Pominieto w practice.json: nieznany typ akordu 7\n"
                       "[Cwiczenia] Pominieto w practice.json: \"roots\": nieznana wartosc "
                       "\"Q-dur\"\n"
                       "[Cwiczenia] Pominieto w practice.json: \"inversions\" nie jest true ani "
                       "false\n"
                       "[Cwiczenia] Pominieto w practice.json: \"drill\": nieznana wartosc "
                       "\"skale\"\n"
                       "[Cwiczenia] Pominieto w practice.json: \"key\": nieznana wartosc "
                       "\"Fes-dur\"\n"
                       "[Cwiczenia] Pominieto w practice.json: nieznana progresja 1\n"
                       "[Cwiczenia] Pominieto w practice.json: nieznana progresja \"I-IV-V\"\n"
                       "[Cwiczenia] Pominieto w practice.json: \"note_names\" nie jest tekstem\n");
    // The good entries of a partly wrong list are kept. The second "maj7" is dropped without a
    // message, and "" comes first because the list follows the type table.
    EXPECT_EQ(odd.settings.types, (std::vector<std::string>{"", "maj7"}));
    EXPECT_EQ(odd.settings.roots, "wszystkie");
    EXPECT_FALSE(odd.settings.inversions);
    EXPECT_EQ(odd.settings.drill, "akordy");
    EXPECT_EQ(odd.settings.key, "C-dur");
    // Only names of known progressions are kept.
    EXPECT_EQ(odd.settings.progressions, std::vector<std::string>{});
    EXPECT_FALSE(odd.settings.cycle);
    EXPECT_EQ(odd.settings.note_names, "miedzynarodowe");

    // A list of no known type would drill nothing.
    EXPECT_EQ(load_text(dir, R"({"types": ["xyz"]})").settings.types, PracticeSettings{}.types);
    // An empty list also gives the default types, since there would be no chord to ask.
    EXPECT_EQ(load_text(dir, R"({"types": []})").settings.types, PracticeSettings{}.types);
}

TEST(PracticeSettings, ProgressionDrillKeysNamesAndCycle) {
    ScratchDir dir;
    const PracticeSettings defaults;
    EXPECT_EQ(defaults.drill, "akordy");
    EXPECT_EQ(defaults.key, "C-dur");
    EXPECT_FALSE(defaults.cycle);
    EXPECT_EQ(defaults.note_names, "miedzynarodowe");
    EXPECT_EQ(practice_naming(defaults), NoteNaming::International);
    EXPECT_EQ(PRACTICE_LEARNER_KEYS.size(), 24u);
    // Solmization names the drill's chords Do Re Mi Fa Sol La Si.
    const PracticeSettings solfege = load_text(dir, R"({"note_names": "solmizacja"})").settings;
    // practice_naming turns the text of the setting into the NoteNaming value that practice_symbol
    // works with.
    EXPECT_EQ(practice_naming(solfege), NoteNaming::Solfege);
    // Root 10 is ten semitones above C, B flat, so "Si" with a flat sign. Type 0 is the plain
    // major chord, whose empty suffix adds nothing to the name.
    EXPECT_EQ(practice_symbol({10, 0, 0}, {std::nullopt, practice_naming(solfege)}), "Sib");

    // The progressions are out of order, one is given twice and one belongs to moll keys, which
    // prepares the checks of order, duplicates and mode below.
    const PracticeSettings set =
        load_text(dir, R"({"drill": "progresje", "key": "F-dur", "cycle": true,
            "progressions": ["ii°-V-i", "I-V-vi-IV", "ii-V-I", "I-V-vi-IV"],
            "note_names": "polskie"})")
            .settings;
    EXPECT_EQ(set.drill, "progresje");
    EXPECT_EQ(set.key, "F-dur");
    EXPECT_TRUE(set.cycle);
    // Loading puts the names in table order, each once. The moll progression stays in the settings
    // although the key is F-dur; the choice by mode is made later, in practice_progressions.
    EXPECT_EQ(set.progressions, (std::vector<std::string>{"ii-V-I", "I-V-vi-IV", "ii°-V-i"}));
    EXPECT_EQ(practice_naming(set), NoteNaming::Polish);
    EXPECT_EQ(practice_key(set), *parse_key("F-dur"));
    // Only the chosen progressions of the key's mode.
    std::vector<std::string> names;
    for (const Progression* p : practice_progressions(set))
        names.emplace_back(p->name);
    // "ii°-V-i" drops out here because F-dur is a major key.
    EXPECT_EQ(names, (std::vector<std::string>{"ii-V-I", "I-V-vi-IV"}));

    // None chosen for a moll key's mode, or none at all: every progression of the mode.
    PracticeSettings moll = set;
    moll.key = "d-moll";
    // A chosen progression that exists only for dur keys. Nothing is left after the choice by
    // mode, so the drill falls back to the whole set for moll instead of having nothing to play.
    moll.progressions = {"ii-V-I"};
    // The vector still holds the names for F-dur, and the loop below only appends.
    names.clear();
    for (const Progression* p : practice_progressions(moll))
        names.emplace_back(p->name);
    EXPECT_EQ(names, (std::vector<std::string>{"i-iv-V-i", "ii°-V-i"}));
    // With nothing chosen and the default key C-dur, the four progressions for dur keys are used.
    EXPECT_EQ(practice_progressions(PracticeSettings{}).size(), 4u);

    // Keys other than the learner's spelling, or not key names at all, and wrong types.
    for (const char* text :
         {R"({"key": "Ges-dur"})", R"({"key": "dis-moll"})", R"({"key": "f-dur"})", R"({"key": 5})",
          R"({"cycle": "tak", "drill": "Progresje", "note_names": "Polskie"})"}) {
        // The names are strict about the first letter: "f-dur" and "Polskie" are refused, although
        // the case of the word after the hyphen in a key is not held against it, as a later test
        // shows.
        const Loaded bad = load_text(dir, text);
        EXPECT_EQ(bad.settings, defaults) << text;
        // rfind with position 0 tests whether the text starts with the prefix. Only the start is
        // compared because the last text has three wrong values and so prints more than one line.
        EXPECT_EQ(bad.err.rfind("[Cwiczenia] Pominieto w practice.json: ", 0), 0u) << text;
    }
    // Written and read back with every new key present.
    const std::string path = (dir.path() / "round.json").string();
    ASSERT_TRUE(save_practice_settings(path, set));
    EXPECT_EQ(load_practice_settings(path), set);
    // The raw text is searched as well, because a round trip alone would also pass if saving and
    // loading shared some other name for a key.
    const std::string text = read_bytes<std::string>(path);
    for (const char* key :
         {"\"drill\"", "\"key\"", "\"progressions\"", "\"cycle\"", "\"note_names\""})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

TEST(PracticeSettings, DamagedFileGivesOneLineAndTheDefaults) {
    ScratchDir dir;
    // A cut-off object, valid JSON that is not an object, an empty file and control bytes. The
    // escape \x02 ends before "garbage" because g is not a hexadecimal digit. An empty file counts
    // as damaged, while a file that does not exist gives no message.
    for (const char* text : {"{\"types\": [\"7\"", "[1, 2]", "", "\x01\x02garbage"}) {
        const Loaded loaded = load_text(dir, text);
        // Nothing is rescued from a damaged file: the type "7" can be read in the first text, yet
        // the settings are the plain defaults.
        EXPECT_EQ(loaded.settings, PracticeSettings{}) << text;
        EXPECT_EQ(loaded.err.rfind("[Cwiczenia] Uszkodzony plik practice.json: ", 0), 0u)
            << loaded.err;
        EXPECT_NE(loaded.err.find(". Uzywam ustawien domyslnych.\n"), std::string::npos)
            << loaded.err;
        // and the line saying where the file was kept aside (settings_file_test)
        EXPECT_EQ(std::count(loaded.err.begin(), loaded.err.end(), '\n'), 2) << loaded.err;
    }
}

// Each block sets both variables, so the result does not depend on the environment of whoever runs
// the tests. The end of a block puts the old values back before the next one begins.
TEST(PracticePaths, FollowHomeAndXdgDataHome) {
    ScratchDir dir;
    {
        ScopedEnv home("HOME", dir.path().c_str());
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        // Asking for the path also creates its folder, so the call has to come before the check
        // that the folder exists.
        EXPECT_EQ(default_practice_settings_path(),
                  (dir.path() / ".config/sorvena/practice.json").string());
        EXPECT_TRUE(fs::is_directory(dir.path() / ".config/sorvena"));
        EXPECT_EQ(default_progress_db_path(),
                  (dir.path() / ".local/share/sorvena/progress.db").string());
        EXPECT_TRUE(fs::is_directory(dir.path() / ".local/share/sorvena"));
    }
    {
        ScopedEnv home("HOME", dir.path().c_str());
        // The joined path is a temporary that lives until the end of this statement, which is long
        // enough because setenv copies it.
        ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "data").c_str());
        // An absolute XDG_DATA_HOME takes the place of .local/share under HOME, and the program's
        // own folder is created inside it.
        EXPECT_EQ(default_progress_db_path(), (dir.path() / "data/sorvena/progress.db").string());
        EXPECT_TRUE(fs::is_directory(dir.path() / "data/sorvena"));
    }
    {
        ScopedEnv home("HOME", dir.path().c_str());
        ScopedEnv xdg("XDG_DATA_HOME", "relative/data"); // ignored, as the XDG rules say
        // With the relative value passed over, the path is the same as if the variable were not
        // set.
        EXPECT_EQ(default_progress_db_path(),
                  (dir.path() / ".local/share/sorvena/progress.db").string());
    }
    {
        ScopedEnv home("HOME", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        // Without HOME the files go to the current folder. The program's name moves from the
        // folder into the file name, so the files can still be told apart there.
        EXPECT_EQ(default_practice_settings_path(), "./sorvena_practice.json");
        EXPECT_EQ(default_progress_db_path(), "./sorvena_progress.db");
    }
}

TEST(PracticeSettings, ChordTypeAliasesAndWhatWasIgnoredAndWhy) {
    struct Alias {
        const char* name;
        const char* suffix;
    };
    // Several spellings lead to one type. Both sides are compared as indexes into the type table,
    // so the suffix on the right is the name under which the type is stored.
    const Alias aliases[] = {
        {"M7", "maj7"},   {"Δ7", "maj7"}, {"maj7", "maj7"}, {"-7", "m7"},     {"min7", "m7"},
        {"m7", "m7"},     {"ø", "m7b5"},  {"ø7", "m7b5"},   {"m7b5", "m7b5"}, {"°7", "dim7"},
        {"dim7", "dim7"}, {"+", "aug"},   {"aug", "aug"},   {"dur", ""},      {"", ""},
    };
    for (const Alias& alias : aliases)
        EXPECT_EQ(practice_type_of_name(alias.name), practice_type_index(alias.suffix))
            << alias.name;
    // Names with a bass note after a slash and "N.C." are refused because they do not name a chord
    // type. "Maj7 " fails on its trailing space, as the name is not trimmed.
    for (const char* unknown : {"dom7", "maj15", "q7", "Maj7 ", "x", "/E", "m/E", "N.C."})
        EXPECT_EQ(practice_type_of_name(unknown), -1) << unknown;

    ScratchDir dir;
    const fs::path path = dir.path() / "practice.json";
    write_bytes(path, R"({"types": ["M7", "-7", "ø", "°7", "+", "maj15", "dom7", 7],
        "roots": "Q-dur", "inversions": "tak", "drill": 1, "progressions": ["I-IV-V"],
        "cycle": null, "session_goal": 0})");
    // Given to the loader, this list receives the messages without the console's prefix and with
    // their Polish letters, whereas the console gets them in ASCII.
    std::vector<std::string> problems;
    const PracticeSettings loaded = load_practice_settings(path.string(), &problems);
    // The aliases are stored under their table suffixes and in table order, not as they were
    // written: "M7" becomes "maj7" and "+" comes first as "aug".
    EXPECT_EQ(loaded.types, (std::vector<std::string>{"aug", "maj7", "m7", "dim7", "m7b5"}));
    // The 0 in the file lies below the allowed 1, so the default of 20 is taken and the value is
    // reported.
    EXPECT_EQ(loaded.session_goal, 20);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "nieznany typ akordu \"maj15\"",
                            "nieznany typ akordu \"dom7\"",
                            "nieznany typ akordu 7",
                            "\"roots\": nieznana wartość \"Q-dur\"",
                            "\"inversions\" nie jest true ani false",
                            "\"drill\" nie jest tekstem",
                            "nieznana progresja \"I-IV-V\"",
                            "\"cycle\" nie jest true ani false",
                            "\"session_goal\" musi być liczbą całkowitą od 1 do 1000",
                        }));
    // The progression drill's voice leading and tempo: 0 or 30..240 whole beats a minute.
    struct TempoCase {
        // Pasted into the file as raw JSON, so a row can also hold a quoted string or null and not
        // just numbers.
        const char* json;
        int tempo;
        // Needed beside the tempo because 0 is both an accepted value and the default that
        // replaces a refused one. The message tells the two apart.
        bool problem;
    };
    // The ends of the range are tried from both sides: 30 and 240 pass, while 29 and 241 fall back
    // to 0 with a message. 60.5 is refused rather than rounded, and "60" in quotes is not read as
    // a number.
    const TempoCase tempos[] = {
        {"0", 0, false},   {"30", 30, false},   {"240", 240, false}, {"29", 0, true},
        {"241", 0, true},  {"-60", 0, true},    {"60.5", 0, true},   {"\"60\"", 0, true},
        {"null", 0, true}, {"120", 120, false},
    };
    for (const TempoCase& tempo : tempos) {
        // A valid voice_leading goes with every tempo, to show that a refused tempo leaves its
        // neighbour alone.
        write_bytes(path, std::string(R"({"voice_leading": true, "tempo": )") + tempo.json + "}");
        // Cleared before each load, so that the count below belongs to this row.
        problems.clear();
        const PracticeSettings read = load_practice_settings(path.string(), &problems);
        EXPECT_TRUE(read.voice_leading) << tempo.json;
        EXPECT_EQ(read.tempo, tempo.tempo) << tempo.json;
        EXPECT_EQ(problems.size(), tempo.problem ? 1u : 0u) << tempo.json;
    }
    // Looks at the messages left by the last row of the table, so that row has to be one with an
    // accepted tempo, as 120 is.
    EXPECT_EQ(problems, (std::vector<std::string>{}));
    write_bytes(path, R"({"voice_leading": "tak", "tempo": 20})");
    problems.clear();
    EXPECT_EQ(load_practice_settings(path.string(), &problems), PracticeSettings{});
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "\"voice_leading\" nie jest true ani false",
                            "\"tempo\" musi być liczbą całkowitą: 0 (bez tempa) albo od 30 do 240",
                        }));
    // An array cut off in the middle. The whole file cannot be read, so there is one message for
    // the file and none for single values.
    write_bytes(path, "{\"types\": [");
    problems.clear();
    auto console = std::make_unique<ConsoleCapture>();
    EXPECT_EQ(load_practice_settings(path.string(), &problems), PracticeSettings{});
    console->err();
    // ASSERT, because problems[0] below must exist.
    ASSERT_EQ(problems.size(), 1u);
    // Only the start is compared; the detail after the bracket is left open.
    EXPECT_EQ(problems[0].rfind("nie da się odczytać pliku (", 0), 0u) << problems[0];
}

// The wider vocabulary's names as charts write them, read by the chord-symbol reader; the new
// types are off until chosen.
TEST(PracticeSettings, WiderVocabularyNamesThroughTheChordSymbolReader) {
    struct Alias {
        const char* name;
        const char* suffix;
    };
    // Spellings that mean the same chord meet in one suffix: "7#5#9" and "7#9#5" differ only in
    // the order of the alterations, "7+5" uses a plus for the sharp, and brackets make no
    // difference in "7(b5)". "9sus" without a number is taken as "9sus4".
    const Alias aliases[] = {
        {"7#5", "7#5"},
        {"aug7", "7#5"},
        {"+7", "7#5"},
        {"7+5", "7#5"},
        {"7b5", "7b5"},
        {"7(b5)", "7b5"},
        {"7#11", "7#11"},
        {"7(#11)", "7#11"},
        {"7b13", "7b13"},
        {"alt", "7alt"},
        {"7alt", "7alt"},
        {"7(b9,#11)", "7alt"},
        {"7b9b13", "7b9b13"},
        {"7(b9,b13)", "7b9b13"},
        {"7#9#5", "7#9#5"},
        {"7#5#9", "7#9#5"},
        {"13", "13"},
        {"13b9", "13b9"},
        {"13(#11)", "13#11"},
        {"maj7#11", "maj7#11"},
        {"Δ7#11", "maj7#11"},
        {"Δ13", "maj13"},
        {"maj13", "maj13"},
        {"6/9", "6/9"},
        {"69", "6/9"},
        {"-6/9", "m6/9"},
        {"m69", "m6/9"},
        {"-11", "m11"},
        {"min11", "m11"},
        {"-13", "m13"},
        {"9sus4", "9sus4"},
        {"9sus", "9sus4"},
        {"11", "11"},
        {"add11", "add11"},
        {"madd9", "madd9"},
        {"-add9", "madd9"},
        {"dim(maj7)", "dim(maj7)"},
        {"°(maj7)", "dim(maj7)"},
        {"5", "5"},
        {"M", ""},
        {"ø7", "m7b5"},
        {"°7", "dim7"},
    };
    for (const Alias& alias : aliases)
        EXPECT_EQ(practice_type_of_name(alias.name), practice_type_index(alias.suffix))
            << alias.name;

    ScratchDir dir;
    const fs::path path = dir.path() / "practice.json";
    // The raw string needs the delimiter j because the text contains a bracket followed by a
    // quote, in "7(b9,#11)", which would end a plain raw string there.
    write_bytes(path, R"j({"types": ["alt", "Δ13", "-11", "6/9", "7(b9,#11)", "m"]})j");
    std::vector<std::string> problems;
    const PracticeSettings loaded = load_practice_settings(path.string(), &problems);
    // Six names give five types, since "alt" and "7(b9,#11)" are both "7alt". "m" was written last
    // but comes first in the table.
    EXPECT_EQ(loaded.types, (std::vector<std::string>{"m", "7alt", "maj13", "6/9", "m11"}));
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(PracticeSettings{}.types, (std::vector<std::string>{"", "m"}));
    // The basic types stand at the front of the table, so an index below their count shows that no
    // type of the wider vocabulary gets into the default drill.
    for (const PracticeItem& it : practice_pool(PracticeSettings{}))
        EXPECT_LT(it.type, static_cast<int>(PRACTICE_BASIC_TYPE_COUNT));
}

// "ask": the ways a target is asked, kept in table order, each once; unknown ways and a value
// that is not a list are said as other ignored values are.
TEST(PracticeSettings, AskWaysReadInTableOrderAndUnknownOnesSaid) {
    struct Case {
        const char* json;
        std::vector<std::string> ask;
        std::vector<std::string> problems;
    };
    // A repeated way and an empty list are put right without a message, while an unknown name, a
    // wrong type and a value that is not a list are reported. When nothing usable is left, the
    // default "nazwa" is taken. The names are spelled without Polish letters, so "słuch" is
    // refused where "sluch" is accepted.
    const Case cases[] = {
        {R"({})", {"nazwa"}, {}},
        {R"({"ask": ["nuty"]})", {"nuty"}, {}},
        {R"({"ask": ["sluch", "nazwa", "nuty", "nuty"]})", {"nazwa", "nuty", "sluch"}, {}},
        {R"({"ask": ["ucho", "nuty"]})", {"nuty"}, {"nieznany sposób pytania \"ucho\""}},
        {R"({"ask": ["słuch"]})", {"nazwa"}, {"nieznany sposób pytania \"słuch\""}},
        {R"({"ask": [3, null]})",
         {"nazwa"},
         {"nieznany sposób pytania 3", "nieznany sposób pytania null"}},
        {R"({"ask": []})", {"nazwa"}, {}},
        {R"({"ask": "nuty"})", {"nazwa"}, {"\"ask\" nie jest listą"}},
    };
    ScratchDir dir;
    const fs::path path = dir.path() / "practice.json";
    for (const Case& c : cases) {
        write_bytes(path, c.json);
        // A new list for every row, so that messages from one row cannot be counted in the next.
        std::vector<std::string> problems;
        auto console = std::make_unique<ConsoleCapture>();
        const PracticeSettings loaded = load_practice_settings(path.string(), &problems);
        const std::string err = console->err();
        EXPECT_EQ(loaded.ask, c.ask) << c.json;
        EXPECT_EQ(problems, c.problems) << c.json;
        // Each ignored value is named on the console too.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), static_cast<long>(c.problems.size()))
            << c.json;
    }
    PracticeSettings both;
    // Already in table order, since loading would rearrange the list and the comparison after the
    // round trip would fail.
    both.ask = {"nuty", "sluch"};
    ASSERT_TRUE(save_practice_settings(path.string(), both));
    EXPECT_EQ(load_practice_settings(path.string()), both);
    // The ways as numbers for the drill, in the same order as the names in the settings.
    EXPECT_EQ(practice_ask_ways(both), (std::vector<int>{ASK_NOTES, ASK_EAR}));
    EXPECT_EQ(practice_ask_ways(PracticeSettings{}), (std::vector<int>{ASK_NAME}));
    both.types = {""};
    both.roots = "C-dur";
    // One type and no inversions leave the seven notes of C major, and the two ways of asking
    // double them to 14. Each way of asking a chord is thus an item of its own in the pool.
    EXPECT_EQ(practice_pool(both).size(), 14u) << "seven roots asked two ways";
}

// The ways books and learners write chord types and keys are taken; "M7" and "m7" stay two
// chords, so the case of a type's letters matters only in the word "maj".
TEST(PracticeSettings, CommonSpellingsOfTypesAndKeysAreTaken) {
    // The place of a sign decides its meaning: a minus in front, as in "-7", makes the chord
    // minor, while after the 7, as in "7-9", it lowers the ninth. A lone "+" is the augmented
    // chord, but in "7+9" it raises the ninth.
    const std::pair<const char*, const char*> types[] = {
        {"m7-5", "m7b5"},
        {"m7(b5)", "m7b5"},
        {"Maj7", "maj7"},
        {"MAJ7", "maj7"},
        {"Maj9", "maj9"},
        {"mMaj7", "mmaj7"},
        {"m(maj7)", "mmaj7"},
        {"7-9", "7b9"},
        {"7+9", "7#9"},
        {"M7", "maj7"},
        {"m7", "m7"},
        {"Dur", ""},
        {"moll", "m"},
        {"-7", "m7"},
        {"+", "aug"},
        // read by the chord-symbol reader as charts write them ("Cmaj" is C major)
        {"maj", ""},
    };
    for (const auto& [name, suffix] : types) {
        const int type = practice_type_of_name(name);
        // ASSERT, because an unknown name gives -1, which would turn into a huge index in the cast
        // below and read outside the table.
        ASSERT_GE(type, 0) << name;
        // The std::string makes this a comparison of the text and not of pointers.
        EXPECT_EQ(PRACTICE_CHORD_TYPES[static_cast<std::size_t>(type)].suffix, std::string(suffix))
            << name;
    }
    // A sign with no number after it is refused, and so is the same alteration given twice.
    for (const char* refused : {"m7-", "X7", "7-", "m7b5b5", "7#9#9"})
        EXPECT_EQ(practice_type_of_name(refused), -1) << refused;

    ScratchDir dir;
    const Loaded spelt =
        load_text(dir, R"({"key": "Es-Dur", "roots": "fis-MOLL", "types": ["m7-5", "Maj7"]})");
    // Another accepted spelling is no mistake, so it is put into the standard form without a
    // message.
    EXPECT_EQ(spelt.err, "");
    // The settings hold the table's spelling, not the one in the file, so code that compares key
    // names needs to know just one form.
    EXPECT_EQ(spelt.settings.key, "Es-dur");
    EXPECT_EQ(spelt.settings.roots, "fis-moll");
    EXPECT_EQ(spelt.settings.types, (std::vector<std::string>{"maj7", "m7b5"}));
}

// A key the program does not know is named, with the known key it nearly is.
TEST(PracticeSettings, UnknownKeysAreNamedWithTheNearestKnownOne) {
    ScratchDir dir;
    const fs::path path = dir.path() / "practice.json";
    // Three of these names nearly match a real key and carry values which that key would accept,
    // so the load below would show it if one of them were applied.
    write_bytes(path,
                R"({"sesion_goal": 5, "Tempo": 90, "kolor": "zielony", "voiceleading": true})");
    std::vector<std::string> problems;
    ConsoleCapture console;
    // A near match leads to a hint and nothing more: the values under the misspelled keys are not
    // used.
    EXPECT_EQ(load_practice_settings(path.string(), &problems), PracticeSettings{});
    // The keys are listed in byte order and not as in the file, so "Tempo" with its capital comes
    // before the lower-case names. "kolor" resembles no known key and gets no hint.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "nieznany klucz \"Tempo\" (może \"tempo\"?)",
                            "nieznany klucz \"kolor\"",
                            "nieznany klucz \"sesion_goal\" (może \"session_goal\"?)",
                            "nieznany klucz \"voiceleading\" (może \"voice_leading\"?)",
                        }));
    // The same messages as above, each on its own line with the prefix and in ASCII, so "może"
    // becomes "moze".
    EXPECT_EQ(console.err(),
              "[Cwiczenia] Pominieto w practice.json: nieznany klucz \"Tempo\" (moze \"tempo\"?)\n"
              "[Cwiczenia] Pominieto w practice.json: nieznany klucz \"kolor\"\n"
              "[Cwiczenia] Pominieto w practice.json: nieznany klucz \"sesion_goal\" (moze "
              "\"session_goal\"?)\n"
              "[Cwiczenia] Pominieto w practice.json: nieznany klucz \"voiceleading\" (moze "
              "\"voice_leading\"?)\n");
}
