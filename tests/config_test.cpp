// The configuration file: where it lives, the bytes written, and how every kind of file reads.
#include "menu_fixtures.hpp"

#include <gtest/gtest.h>

#include "files/settings_file.hpp"
#include "ui/notices.hpp"

#include <cstdint>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// HOME points into a scratch folder for each test; the SoundFont folders are the test's own.
class ConfigTest : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so the scratch folder, the fake ports and the font
    // folders start fresh here.
    void SetUp() override {
        const char* home = std::getenv("HOME");
        // An unset HOME and an empty one are different states, so the flag records which it was
        // and TearDown can put back the right one.
        had_home_ = home != nullptr;
        if (had_home_)
            old_home_ = home;
        // The old value has to be copied first: setenv may invalidate the pointer that getenv
        // returned.
        setenv("HOME", dir_.path().c_str(), 1);
        // The order matters, because fonts are searched for from the first folder to the last.
        // Tests join a file name straight onto these strings, so each must keep its trailing
        // separator.
        fonts_ = {dir_.folder("sf2-a"), dir_.folder("sf2-b"), dir_.folder("sf2-c")};
    }
    // HOME belongs to the whole process, so leaving it changed would point later tests at a
    // scratch folder that is gone.
    void TearDown() override {
        if (had_home_)
            setenv("HOME", old_home_.c_str(), 1);
        else
            unsetenv("HOME");
    }

    // Call this only after SetUp has filled fonts_. The menu works through ports_, so what it does
    // to the ports can be read from ports_.calls.
    std::unique_ptr<ApplicationMenu> makeMenu() {
        return std::make_unique<ApplicationMenu>(ports_.access(), nullptr, fonts_);
    }
    // Built from the scratch folder and not from HOME, so it stays the same when a test changes
    // HOME and gives an independent value to compare configPath() with.
    fs::path configFile() const { return dir_.path() / ".config/sorvena/config.json"; }
    // Creates the folder first, since a test may write the file before a menu has asked for its
    // path.
    void writeConfig(const std::string& text) {
        fs::create_directories(configFile().parent_path());
        write_bytes(configFile(), text);
    }

    struct Output {
        std::string out, err;
    };
    // Captures only what loadConfiguration prints. The two texts are read before the capture ends,
    // and the menu stays with the caller so its members can be checked afterwards.
    Output load(ApplicationMenu& menu) {
        ConsoleCapture console;
        menu.loadConfiguration();
        return {console.out(), console.err()};
    }

    ScratchDir dir_;
    // Two names make 0 and 1 the valid port numbers; 2 is the first that is out of range.
    FakePorts ports_{{"Klawiatura A", "Klawiatura B"}};
    std::vector<std::string> fonts_;

private:
    bool had_home_ = false;
    std::string old_home_;
};

// The members that loading can change, kept apart from the menu so a table row can state them.
// Rows fill this by position and four of the fields are ints, so a changed field order would still
// compile and quietly shift the expected values.
struct Members {
    bool use_sinusoid;
    int loaded_midi_port;
    std::string loaded_sf2_file;
    int loaded_instrument_index;
    int selected_instrument_index;
    int selected_index;
};

// The order here has to match the fields of Members, because the braces fill them by position.
Members members_of(const ApplicationMenu& menu) {
    return {menu.use_sinusoid,
            menu.loaded_midi_port,
            menu.loaded_sf2_file,
            menu.loaded_instrument_index,
            menu.selected_instrument_index,
            menu.selected_index};
}

// Uses EXPECT and not ASSERT, so one run shows each member that differs.
void expect_members(const ApplicationMenu& menu, const Members& want) {
    const Members got = members_of(menu);
    EXPECT_EQ(got.use_sinusoid, want.use_sinusoid);
    EXPECT_EQ(got.loaded_midi_port, want.loaded_midi_port);
    EXPECT_EQ(got.loaded_sf2_file, want.loaded_sf2_file);
    EXPECT_EQ(got.loaded_instrument_index, want.loaded_instrument_index);
    EXPECT_EQ(got.selected_instrument_index, want.selected_instrument_index);
    EXPECT_EQ(got.selected_index, want.selected_index);
}

// What a new menu holds before anything is read. Port -1 means that none is stored. Keys that are
// missing, or not reached because of an earlier type mismatch, keep these values.
const Members INITIAL{false, -1, "FluidR3_GM.sf2", 0, 0, 0};

// Builds the expected summary line from the expected members. It fits only while the member equals
// the number in the file: for a stored exit item the line says 5 but selected_index is 0, so that
// test searches for the number itself.
std::string summary(const Members& m) {
    return "[Config] Wczytano: use_sinusoid=" + std::to_string(m.use_sinusoid ? 1 : 0) +
           " loaded_midi_port=" + std::to_string(m.loaded_midi_port) + " loaded_sf2_file='" +
           m.loaded_sf2_file +
           "' loaded_instrument_index=" + std::to_string(m.loaded_instrument_index) +
           " selected_instrument_index=" + std::to_string(m.selected_instrument_index) +
           " last_menu_selection=" + std::to_string(m.selected_index) + "\n";
}

} // namespace

// Nothing in the test creates the folder, so its presence afterwards shows that configPath() makes
// it.
TEST_F(ConfigTest, PathIsUnderHomeAndCreatesTheFolder) {
    const auto menu = makeMenu();
    EXPECT_EQ(menu->configPath(), configFile().string());
    EXPECT_TRUE(fs::is_directory(configFile().parent_path()));
}

TEST_F(ConfigTest, WithoutHomeThePathIsInTheWorkingFolder) {
    const auto menu = makeMenu();
    // An empty HOME has to count as a missing one, or the path would start at the root folder. The
    // cast gives both list elements one type, without which the loop would not compile.
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        if (home == nullptr)
            unsetenv("HOME");
        else
            setenv("HOME", home, 1);
        EXPECT_EQ(menu->configPath(), "./sorvena_config.json");
    }

    // And saving writes it there.
    const fs::path old_cwd = fs::current_path();
    // The fallback path is relative, so the test moves into the scratch folder to keep the file
    // out of the real working folder. It moves back before the checks, because the working folder
    // is shared by the whole process.
    fs::current_path(dir_.path());
    ConsoleCapture console;
    menu->saveConfiguration();
    const std::string out = console.out();
    fs::current_path(old_cwd);
    EXPECT_EQ(out, "[Config] Zapisano konfiguracje do: ./sorvena_config.json\n");
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / "sorvena_config.json"));
}

TEST_F(ConfigTest, FreshStartKeepsDefaultsAndWritesTheExactFile) {
    // With the default font in place and a synthesizer present, the SoundFont step would succeed
    // if it ran. The isLoaded() check below therefore shows that the step was skipped, not that
    // the font was missing.
    link_soundfont(fonts_[0], "FluidR3_GM.sf2");
    SynthScope synth;
    const auto menu = makeMenu();
    const Output output = load(*menu);
    EXPECT_EQ(output.out, "[Config] Brak pliku konfiguracji (" + configFile().string() +
                              "). Uzywam wartosci domyslnych.\n");
    EXPECT_EQ(output.err, "");
    expect_members(*menu, INITIAL);
    // Not even a close: without a file the port step is left out altogether.
    EXPECT_TRUE(ports_.calls.empty());
    EXPECT_FALSE(synth->isLoaded()); // the SoundFont step did not run

    ConsoleCapture console;
    menu->saveConfiguration();
    EXPECT_EQ(console.out(), "[Config] Zapisano konfiguracje do: " + configFile().string() + "\n");
    // Compared byte for byte: keys in alphabetical order, four spaces of indent, a newline at the
    // end. The selection is stored under last_menu_selection, although the member is called
    // selected_index.
    EXPECT_EQ(read_bytes<std::string>(configFile()),
              "{\n"
              "    \"config_version\": 1,\n"
              "    \"last_menu_selection\": 0,\n"
              "    \"loaded_instrument_index\": 0,\n"
              "    \"loaded_midi_port\": -1,\n"
              "    \"loaded_sf2_file\": \"FluidR3_GM.sf2\",\n"
              "    \"selected_instrument_index\": 0,\n"
              "    \"use_sinusoid\": false\n"
              "}\n");
    // A default-made directory_iterator is the end marker, so the distance is the number of
    // entries in the folder; the one expected is config.json.
    EXPECT_EQ(std::distance(fs::directory_iterator(configFile().parent_path()), {}), 1)
        << "no temporary file is left beside it";
}

TEST_F(ConfigTest, EveryKindOfFileReadsAsDocumented) {
    struct Case {
        const char* name;
        std::string text;
        Members want;
        std::string err_prefix; // the first line on the error stream starts so ("" for none)
        // False when the text gives no JSON object. A type mismatch still prints the summary, with
        // the values taken before it.
        bool summary_printed;
    };
    const std::string path = configFile().string();
    // Reading stops at the first value of a wrong type: earlier values stay and later ones are not
    // applied. In "float out of range" the empty font name is kept, -1e300 is refused, and the
    // selection of 2 never arrives, so it stays 0. Numbers that fit are converted: 2.7 becomes
    // port 2 and true becomes preset 1. Port 2 is then reported as unavailable because there are
    // only two ports. A negative port draws no message, and a selection of -3 becomes 0 while 9 is
    // kept as it is.
    const std::vector<Case> cases = {
        {"empty file", "", INITIAL, "[Config] Blad parsowania JSON: ", false},
        {"broken", "{\"use_sinusoid\": tru", INITIAL, "[Config] Blad parsowania JSON: ", false},
        {"comment", "// x\n{}", INITIAL, "[Config] Blad parsowania JSON: ", false},
        {"array", "[]", INITIAL, "[Config] Plik nie jest obiektem JSON: " + path + "\n", false},
        {"string", "\"tekst\"", INITIAL, "[Config] Plik nie jest obiektem JSON: ", false},
        {"null", "null", INITIAL, "[Config] Plik nie jest obiektem JSON: ", false},
        {"empty object", "{}", INITIAL, "[Config] Plik SF2 z konfiguracji nie istnieje", true},
        {"wrong type first", R"({"use_sinusoid": "yes", "loaded_midi_port": 2})", INITIAL,
         "[Config] Niezgodnosc typow w pliku JSON: ", true},
        {"wrong type later",
         R"({"loaded_midi_port": 1, "loaded_sf2_file": 7})",
         {false, 1, "FluidR3_GM.sf2", 0, 0, 0},
         "[Config] Niezgodnosc typow w pliku JSON: ",
         true},
        {"float and bool for integers",
         R"({"loaded_midi_port": 2.7, "loaded_instrument_index": true, "loaded_sf2_file": ""})",
         {false, 2, "", 1, 0, 0},
         "[Config] Port MIDI #2 niedostepny",
         true},
        // Numbers that do not fit 32 bits count as the wrong type, so they never wrap round
        // to a port or preset, and a float out of range is never cast.
        {"integer past 32 bits",
         R"({"use_sinusoid": true, "loaded_midi_port": 4294967296, "loaded_sf2_file": ""})",
         {true, -1, "FluidR3_GM.sf2", 0, 0, 0},
         "[Config] Niezgodnosc typow w pliku JSON: liczba spoza zakresu: loaded_midi_port",
         true},
        {"float out of range",
         R"({"loaded_sf2_file": "", "loaded_instrument_index": -1e300, "last_menu_selection": 2})",
         {false, -1, "", 0, 0, 0},
         "[Config] Niezgodnosc typow w pliku JSON: liczba spoza zakresu: loaded_instrument_index",
         true},
        {"largest and smallest 32-bit values",
         R"({"loaded_midi_port": -2147483648, "selected_instrument_index": 2147483647,)"
         R"( "loaded_sf2_file": ""})",
         {false, -2147483647 - 1, "", 0, 2147483647, 0},
         "",
         true},
        {"negative selection",
         R"({"last_menu_selection": -3, "loaded_sf2_file": ""})",
         {false, -1, "", 0, 0, 0},
         "",
         true},
        {"selection past the list",
         R"({"last_menu_selection": 9, "use_sinusoid": true, "loaded_sf2_file": ""})",
         {true, -1, "", 0, 0, 9},
         "",
         true},
        {"text after the object",
         R"({"selected_instrument_index": 4, "loaded_sf2_file": ""} {"x": 1} smieci)",
         {false, -1, "", 0, 4, 0},
         "",
         true},
        {"unknown keys",
         R"({"config_version": 7, "inny": [1], "loaded_sf2_file": ""})",
         {false, -1, "", 0, 0, 0},
         "[Config] Nieznana nazwa w pliku JSON (pominieta): inny\n",
         true},
    };
    // The SoundFont step speaks only when there is a synthesizer. The font folders are empty here,
    // so rows that keep the default font name also get the missing-font message, which is the one
    // "{}" expects.
    SynthScope synth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.text);
        const auto menu = makeMenu();
        const Output output = load(*menu);
        expect_members(*menu, c.want);
        // Only the start is compared, since the rest may hold the JSON library's own wording.
        EXPECT_EQ(output.err.substr(0, c.err_prefix.size()), c.err_prefix) << output.err;
        // An empty prefix matches any text, so rows that expect silence need this separate check.
        if (c.err_prefix.empty()) {
            EXPECT_EQ(output.err, "");
        }
        // The summary comes first; the port line may follow it.
        EXPECT_EQ(output.out.substr(0, output.out.find('\n') + 1),
                  c.summary_printed ? summary(c.want) : "");
    }
}

// Leaving through the exit item stores it as the selection; the next start opens on the first
// item instead, so a first Enter does not quit. The summary still says what the file held.
TEST_F(ConfigTest, RestoredExitItemOpensOnTheFirstItem) {
    // The item just before the exit item is the control: it has to come back unchanged.
    for (const int stored : {EXIT_ITEM, EXIT_ITEM - 1}) {
        writeConfig(R"({"loaded_sf2_file": "", "last_menu_selection": )" + std::to_string(stored) +
                    "}");
        const auto menu = makeMenu();
        const Output output = load(*menu);
        EXPECT_EQ(menu->selected_index, stored == EXIT_ITEM ? 0 : stored);
        // The selection ends the summary line, so including the newline makes the whole number
        // match and not just its first digits.
        EXPECT_NE(output.out.find(" last_menu_selection=" + std::to_string(stored) + "\n"),
                  std::string::npos);
    }
}

// A hand-edited selection at or near either 32-bit limit moves with Up and Down without
// overflowing: past the six main lines Down wraps to the top and Up steps back; negative values are
// not restored, and a number past 32 bits is a type mismatch, so both leave the first line.
TEST_F(ConfigTest, RestoredSelectionAtTheLimitsMovesWithUpAndDown) {
    struct Case {
        // Kept as text because the last row, 2147483648, does not fit the 32-bit fields beside it.
        const char* value;
        std::int32_t restored;
        std::int32_t after_down;
        std::int32_t after_up;
    };
    const Case cases[] = {
        {"2147483647", INT32_MAX, 0, INT32_MAX - 1},
        {"2147483646", INT32_MAX - 1, 0, INT32_MAX - 2},
        {"5", 0, 1, LANGUAGE_ITEM}, // the exit item: opens on the first line
        {"-1", 0, 1, LANGUAGE_ITEM},
        {"-2147483648", 0, 1, LANGUAGE_ITEM},
        {"2147483648", 0, 1, LANGUAGE_ITEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        writeConfig(std::string(R"({"loaded_sf2_file": "", "last_menu_selection": )") + c.value +
                    "}");
        // Each key gets a newly loaded menu, so both start from the restored value and not from
        // where the other key left it.
        for (const Key key : {KEY_DOWN, KEY_UP}) {
            const auto menu = makeMenu();
            load(*menu);
            // Stops here if the start is wrong, because the position after the key would then mean
            // nothing.
            ASSERT_EQ(menu->selected_index, c.restored);
            bool menu_active = true, running = true;
            menu->handleEvent({MenuEvent::Type::KeyDown, key}, menu_active, running);
            EXPECT_EQ(menu->selected_index, key == KEY_DOWN ? c.after_down : c.after_up);
        }
    }
    // The lowest value, which only a caller can set, wraps to the last line going up.
    const auto menu = makeMenu();
    bool menu_active = true, running = true;
    for (const Key key : {KEY_UP, KEY_DOWN}) {
        // Set directly, since loading turns negative selections into 0, and set again for each key
        // because the previous one moved it. Up must not subtract from this value, which would
        // overflow; Down simply adds one.
        menu->selected_index = INT32_MIN;
        menu->handleEvent({MenuEvent::Type::KeyDown, key}, menu_active, running);
        EXPECT_EQ(menu->selected_index, key == KEY_UP ? LANGUAGE_ITEM : INT32_MIN + 1);
    }
}

// The font read ahead at launch is the one the configuration then loads, found the same way.
TEST_F(ConfigTest, ConfiguredSoundFontIsTheOneTheStepWouldLoad) {
    // The name in the file and the default name sit in different folders, so the returned path
    // shows which name was used. The content is one byte: finding the path does not need a font
    // that loads.
    write_bytes(fonts_[1] + "inny.sf2", "x");
    write_bytes(fonts_[2] + "FluidR3_GM.sf2", "x");
    struct Case {
        const char* what;
        const char* text; // null: no file
        // Empty when there is no font to read ahead.
        std::string path;
    };
    // The last row follows the same stopping rule as the menu: the bad port ends the reading
    // before the font name, so the default name is looked up although inny.sf2 exists.
    const Case cases[] = {
        {"no file", nullptr, ""},
        {"not JSON", "{", ""},
        {"not an object", "[1]", ""},
        {"a font in a later folder", R"({"loaded_sf2_file": "inny.sf2"})", fonts_[1] + "inny.sf2"},
        {"no font", R"({"loaded_sf2_file": ""})", ""},
        {"a font in no folder", R"({"loaded_sf2_file": "brak.sf2"})", ""},
        {"the key missing: the default name", R"({"use_sinusoid": true})",
         fonts_[2] + "FluidR3_GM.sf2"},
        {"a wrong type before the key: the default name",
         R"({"loaded_midi_port": "x", "loaded_sf2_file": "inny.sf2"})",
         fonts_[2] + "FluidR3_GM.sf2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous row's file, so a row with null text really has none. Removing a file
        // that is not there is no error.
        fs::remove(configFile());
        if (c.text != nullptr)
            writeConfig(c.text);
        EXPECT_EQ(configured_soundfont_path(configFile().string(), fonts_), c.path);
    }
}

TEST_F(ConfigTest, TypeMismatchStillRunsThePortAndSoundFontSteps) {
    writeConfig(R"({"loaded_midi_port": 1, "loaded_sf2_file": 7})");
    const auto menu = makeMenu();
    const Output output = load(*menu);
    // Port 1 came before the bad font name, so it was kept and opened. The close comes first
    // because the port step lets go of the current port before opening another.
    EXPECT_EQ(ports_.calls, (std::vector<std::string>{"close", "open 1"}));
    EXPECT_NE(output.out.find("[Config] Otwarto port MIDI #1\n"), std::string::npos);
    // No synthesizer here, so the SoundFont step is skipped silently.
    EXPECT_EQ(output.err.find("SF2"), std::string::npos);
}

TEST_F(ConfigTest, StoredPortIsReopenedOnlyWhenPresent) {
    struct Case {
        const char* name;
        int port;
        // False gives the menu an empty MidiPortAccess in place of the fake one.
        bool has_input;
        bool fail_open;
        bool throw_on_open;
        std::vector<std::string> calls;
        std::string out, err;
    };
    const std::string gone = " niedostepny (podlacz urzadzenie i uruchom ponownie).\n";
    // A port number must be below the number of ports. With two ports, 2 is refused before any
    // call, so even the close is missing. When opening fails or throws, the close has already
    // happened and only the message differs.
    const std::vector<Case> cases = {
        {"none stored", -1, true, false, false, {}, "", ""},
        {"present",
         1,
         true,
         false,
         false,
         {"close", "open 1"},
         "[Config] Otwarto port MIDI #1\n",
         ""},
        {"equal to the count", 2, true, false, false, {}, "", "[Config] Port MIDI #2" + gone},
        {"no MIDI input", 0, false, false, false, {}, "", "[Config] Port MIDI #0" + gone},
        {"open fails",
         1,
         true,
         true,
         false,
         {"close", "open 1"},
         "",
         "[Config] Nie udalo sie otworzyc portu MIDI #1: port zajety\n"},
        {"open throws",
         0,
         true,
         false,
         true,
         {"close", "open 0"},
         "",
         "[Config] Nie udalo sie otworzyc portu MIDI #0: biblioteka rzucila\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(R"({"loaded_sf2_file": "", "loaded_midi_port": )" + std::to_string(c.port) +
                    "}");
        // New ports for each row, since calls would otherwise pile up from one row to the next.
        // They are declared before the menu and so outlive it.
        FakePorts ports{{"A", "B"}};
        ports.fail_open = c.fail_open;
        ports.throw_on_open = c.throw_on_open;
        ApplicationMenu menu(c.has_input ? ports.access() : MidiPortAccess{}, nullptr, fonts_);
        const Output output = load(menu);
        EXPECT_EQ(ports.calls, c.calls);
        // Drops the summary line and compares all that follows it.
        EXPECT_EQ(output.out.substr(output.out.find('\n') + 1), c.out);
        EXPECT_EQ(output.err, c.err);
        // The stored number stays even if the port is absent or will not open, so a later save
        // does not lose the user's choice.
        EXPECT_EQ(menu.loaded_midi_port, c.port);
    }
}

TEST_F(ConfigTest, StoredSoundFontIsFoundInTheFirstFolderThatHoldsIt) {
    // The same name is in the second and third folders but not in the first, so the path in the
    // message shows which folder won.
    link_soundfont(fonts_[1], "moj.sf2");
    link_soundfont(fonts_[2], "moj.sf2");
    write_bytes(fonts_[0] + "zepsuty.sf2", "to nie jest SoundFont");
    fs::create_directories(dir_.path() / "poza");
    // This font exists, but beside the font folders. It must still be refused, because the
    // configuration may give only a plain file name and not a path out of them.
    link_soundfont((dir_.path() / "poza").string() + "/", "obcy.sf2");

    struct Case {
        const char* name;
        std::string file;
        int instrument;
        bool loaded;
        std::string out_tail; // stdout after the summary line
        // Matched against the end of the error stream, so lines printed earlier are allowed.
        // Taking the smaller of the two lengths keeps the start position from going below zero
        // when less was printed than expected.
        std::string err;
        // The file always stores 5 here. Choosing a preset after a successful load replaces it, as
        // with 3 in the first row; with preset -1 or a font that does not load, 5 remains.
        int selected_instrument;
    };
    const std::vector<Case> cases = {
        {"second folder wins over third", "moj.sf2", 3, true,
         "[Config] Zaladowano SoundFont: " + fonts_[1] + "moj.sf2\n[Config] Wybrano preset #3\n",
         "", 3},
        {"no preset for -1", "moj.sf2", -1, true,
         "[Config] Zaladowano SoundFont: " + fonts_[1] + "moj.sf2\n", "", 5},
        {"in no folder", "brak.sf2", 0, false, "",
         "[Config] Plik SF2 z konfiguracji nie istnieje: brak.sf2\n", 5},
        {"not a file name", "../poza/obcy.sf2", 0, false, "",
         "[Config] Plik SF2 z konfiguracji nie istnieje: ../poza/obcy.sf2\n", 5},
        {"parent folder", "..", 0, false, "", "[Config] Plik SF2 z konfiguracji nie istnieje: ..\n",
         5},
        {"fails to load", "zepsuty.sf2", 0, false, "",
         "[Config] Nie udalo sie zaladowac SF2: " + fonts_[0] + "zepsuty.sf2\n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new synthesizer for each row, so a font loaded by one row cannot make isLoaded() true
        // in the next.
        SynthScope synth;
        writeConfig("{\"loaded_sf2_file\": \"" + c.file + "\", \"loaded_instrument_index\": " +
                    std::to_string(c.instrument) + ", \"selected_instrument_index\": 5}");
        const auto menu = makeMenu();
        const Output output = load(*menu);
        EXPECT_EQ(synth->isLoaded(), c.loaded);
        EXPECT_EQ(output.out.substr(output.out.find('\n') + 1), c.out_tail);
        // The synthesizer's own line comes first when the load fails.
        EXPECT_EQ(output.err.substr(output.err.size() - std::min(output.err.size(), c.err.size())),
                  c.err);
        EXPECT_EQ(menu->selected_instrument_index, c.selected_instrument);
        // The name is kept even when the font is missing or broken, so the next save writes it
        // back.
        EXPECT_EQ(menu->loaded_sf2_file, c.file);
    }
}

TEST_F(ConfigTest, NonAsciiNameRoundTripsAsRawUtf8) {
    const std::string name = "Fortepian żółć – 日本.sf2";
    {
        // This menu and the capture end with the block, before a second menu reads the file. The
        // values all differ from the defaults, so a key that was not saved or not read would show
        // up below.
        const auto menu = makeMenu();
        menu->loaded_sf2_file = name;
        menu->use_sinusoid = true;
        menu->loaded_midi_port = 1;
        menu->loaded_instrument_index = 12;
        menu->selected_instrument_index = 7;
        menu->selected_index = 4;
        ConsoleCapture console;
        menu->saveConfiguration();
    }
    const std::string text = read_bytes<std::string>(configFile());
    EXPECT_NE(text.find("\"loaded_sf2_file\": \"" + name + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos);

    const auto menu = makeMenu();
    load(*menu);
    expect_members(*menu, {true, 1, name, 12, 7, 4});
}

TEST_F(ConfigTest, InvalidUtf8LeavesTheFileOnDiskUntouched) {
    writeConfig("{}\n");
    const auto menu = makeMenu();
    // The byte 0xff cannot occur in UTF-8, so the name cannot be turned into JSON text.
    menu->loaded_sf2_file = "zly\xff.sf2";
    ConsoleCapture console;
    menu->saveConfiguration();
    const std::string err = console.err();
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(err.rfind("[Config] Blad zapisu JSON: ", 0), 0u) << err;
    // The save has to give up before it touches the file, or the user's last good configuration
    // would be lost.
    EXPECT_EQ(read_bytes<std::string>(configFile()), "{}\n");
}

TEST_F(ConfigTest, UnwritableFolderIsReported) {
    // A file where the configuration folder should be: it cannot be created, nor the file opened.
    write_bytes(dir_.path() / ".config", "plik");
    const auto menu = makeMenu();
    const std::string path = menu->configPath();
    ConsoleCapture console;
    menu->saveConfiguration();
    EXPECT_EQ(console.out(), "");
    // The menu reports the failure and returns; a folder that cannot be created must not end the
    // program.
    EXPECT_EQ(console.err(), "[Config] Nie udalo sie zapisac konfiguracji: " + path + "\n");

    // Reading then finds no file.
    const Output output = load(*menu);
    EXPECT_EQ(output.out.rfind("[Config] Brak pliku konfiguracji (", 0), 0u);
}

TEST_F(ConfigTest, FailedRenameKeepsWhatIsInTheWay) {
    // A folder where the file should be: the new text cannot replace it, and nothing is lost.
    fs::create_directories(configFile() / "zawartosc");
    const auto menu = makeMenu();
    ConsoleCapture console;
    menu->saveConfiguration();
    EXPECT_EQ(console.err(),
              "[Config] Nie udalo sie zapisac konfiguracji: " + configFile().string() + "\n");
    EXPECT_TRUE(fs::is_directory(configFile() / "zawartosc"));
    // The temporary file has been written by the time the rename fails, so the save has to remove
    // it itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(configFile().parent_path()), {}), 1)
        << "no temporary file is left beside it";
}

TEST_F(ConfigTest, SavingThroughALinkKeepsTheLinkAndThePermissions) {
    // A configuration kept elsewhere (a dotfiles folder) and linked into place.
    const fs::path kept = dir_.path() / "dotfiles" / "sorvena.json";
    fs::create_directories(kept.parent_path());
    write_bytes(kept, "{}\n");
    // A mode narrower than a new file usually gets, so losing the permissions on the way would be
    // noticed.
    fs::permissions(kept, fs::perms(0600));
    fs::create_directories(configFile().parent_path());
    fs::create_symlink(kept, configFile());

    const auto menu = makeMenu();
    menu->loaded_midi_port = 3;
    ConsoleCapture console;
    menu->saveConfiguration();
    EXPECT_EQ(console.out(), "[Config] Zapisano konfiguracje do: " + configFile().string() + "\n");
    // Renaming onto the link would replace the link itself with a plain file, so the save has to
    // write to the file it points to.
    EXPECT_TRUE(fs::is_symlink(configFile()));
    EXPECT_NE(read_bytes<std::string>(kept).find("\"loaded_midi_port\": 3,\n"), std::string::npos);
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0600));
    // The link is the only entry, so no temporary file stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(configFile().parent_path()), {}), 1);
}

// A configuration the user made read-only is not replaced. Tests run as root, who may write
// anything, so the save runs in a child as nobody.
TEST_F(ConfigTest, AWriteProtectedFileIsLeftAlone) {
    writeConfig("{}\n");
    fs::permissions(configFile(), fs::perms(0444));
    // The child runs as another user, who must be able to reach the folder and create files in it.
    // With the folders open to everyone, only the file's own mode can be the reason the save is
    // refused.
    for (const fs::path& folder :
         {dir_.path(), dir_.path() / ".config", configFile().parent_path()})
        fs::permissions(folder, fs::perms::all);
    const auto menu = makeMenu();
    // The group is changed first, because after setuid the process may no longer change it. Exit
    // code 2 keeps a failed switch from passing as a refused save. Code 0 also shows that the save
    // returned normally, and _Exit leaves without running the exit handlers inherited from the
    // parent.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            menu->saveConfiguration();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "\\[Config\\] Nie udalo sie zapisac konfiguracji: ");
    EXPECT_EQ(read_bytes<std::string>(configFile()), "{}\n");
    // The parent looks at the disk afterwards: the text is the same, and the child left nothing
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(configFile().parent_path()), {}), 1);
}

namespace {

// The files beside config.json whose names start "config.json.nieczytelny-".
std::vector<fs::path> kept_copies(const fs::path& config) {
    // The folder must exist, or the iterator throws. Its order is unspecified, so callers rely
    // only on the count or on a single result.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(config.parent_path()))
        if (entry.path().filename().string().starts_with("config.json.nieczytelny-"))
            found.push_back(entry.path());
    return found;
}

// A file that could not be read is copied aside, said on the console and in the window, before
// the save at exit writes the defaults over it. A file over 1 MB is refused unread.
TEST_F(ConfigTest, AnUnreadableFileIsKeptAsideBeforeItIsWrittenOver) {
    struct Case {
        const char* name;
        std::string text;
        std::string first_err; // the first line on the error stream
    };
    // Well-formed JSON whose string alone is as long as the limit, so the whole text is over it.
    // It is refused for its size and not for its syntax.
    std::string huge =
        R"({"loaded_sf2_file": ")" + std::string(SETTINGS_FILE_MAX_BYTES, 'x') + "\"}";
    const std::string path = configFile().string();
    const Case cases[] = {
        {"broken", "{\"use_sinusoid\": tru", "[Config] Blad parsowania JSON: "},
        {"empty", "", "[Config] Blad parsowania JSON: "},
        {"not an object", "[1, 2]", "[Config] Plik nie jest obiektem JSON: " + path + "\n"},
        {"over 1 MB", huge,
         "[Config] Plik konfiguracji jest wiekszy niz 1 MB, pomijam go: " + path + "\n"},
    };
    // A made-up clock that moves on by 100'000 for each row, so each notice is asked for at a
    // later time than the one before.
    std::uint64_t now = 1'000'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.text);
        // Copies from the previous row would spoil the count of one below. Their names carry a
        // time only to the second, so quick rows could also want the same name.
        for (const fs::path& old : kept_copies(configFile()))
            fs::remove(old);
        const auto menu = makeMenu();
        const Output output = load(*menu);
        expect_members(*menu, INITIAL);
        // Not even the summary is printed, because nothing was taken from the file.
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err.substr(0, c.first_err.size()), c.first_err);

        const std::vector<fs::path> copies = kept_copies(configFile());
        // Stops here on any other count, since copies[0] is used next.
        ASSERT_EQ(copies.size(), 1u);
        const std::string copy = copies[0].string();
        EXPECT_TRUE(std::regex_match(copies[0].filename().string(),
                                     std::regex(R"(config\.json\.nieczytelny-\d{8}T\d{6}Z)")))
            << copy;
        const std::string line = "Nieczytelny plik " + path + " zachowano jako " + copy;
        // The newline in front shows that this line comes after the error that explains why the
        // file was refused.
        EXPECT_NE(output.err.find("\n[Config] " + line + "\n"), std::string::npos) << output.err;
        now += 100'000;
        // The window names the files without their folders, while the console line above gives
        // full paths.
        EXPECT_EQ(notice_shown(now), "Nieczytelny plik config.json zachowano jako " +
                                         copies[0].filename().string() + " (obok niego)");

        ConsoleCapture quiet;
        menu->saveConfiguration();
        // Checked after the save, so the copy is shown to be separate from the file that was just
        // written over.
        EXPECT_EQ(read_bytes<std::string>(copy), c.text);
        EXPECT_EQ(read_bytes<std::string>(configFile()).substr(0, 1), "{");
    }
}

// A value of the wrong type and a name the program does not know are each named on the console.
TEST_F(ConfigTest, WrongTypesAndUnknownNamesAreNamed) {
    struct Case {
        const char* text;
        std::string err;
    };
    // In the last row use_sinus is the beginning of a known name, yet it counts as unknown: names
    // must match in full. Unknown names do not stop the reading, so both are reported.
    const Case cases[] = {
        {R"({"use_sinusoid": "tak", "loaded_sf2_file": ""})",
         "[Config] Zly typ wartosci: use_sinusoid (ta i dalsze wartosci zostaja bez zmian)\n"},
        {R"({"loaded_sf2_file": 7})",
         "[Config] Zly typ wartosci: loaded_sf2_file (ta i dalsze wartosci zostaja bez zmian)\n"},
        {R"({"last_menu_selection": [], "loaded_sf2_file": ""})",
         "[Config] Zly typ wartosci: last_menu_selection (ta i dalsze wartosci zostaja bez "
         "zmian)\n"},
        {R"({"loaded_sf2_file": "", "glosnosc": 3, "use_sinus": true})",
         "[Config] Nieznana nazwa w pliku JSON (pominieta): glosnosc\n"
         "[Config] Nieznana nazwa w pliku JSON (pominieta): use_sinus\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeConfig(c.text);
        const auto menu = makeMenu();
        const Output output = load(*menu);
        // After the library's own line, when there is one.
        const std::size_t mine = output.err.find("[Config] Zly typ") != std::string::npos
                                     ? output.err.find("[Config] Zly typ")
                                     : output.err.find("[Config] Nieznana");
        // Without this stop, substr would throw on a position that was not found.
        ASSERT_NE(mine, std::string::npos) << output.err;
        EXPECT_EQ(output.err.substr(mine, c.err.size()), c.err);
        // Mistakes inside a readable object are only reported; a copy is made just for files that
        // could not be read as one.
        EXPECT_TRUE(kept_copies(configFile()).empty());
    }
}

// One reading serves the font read ahead and the menu: what the file says later is not read
// again. A pipe in the file's place is never waited on.
TEST_F(ConfigTest, TheFileIsReadOnceAndAPipeIsNeverWaitedOn) {
    write_bytes(fs::path(fonts_[1]) / "jeden.sf2", "RIFF");
    writeConfig(R"({"loaded_sf2_file": "jeden.sf2", "selected_instrument_index": 3})");
    const ConfigFile file = read_config_file(configFile().string());
    // Both the font and the preset change on disk after the reading, so a second look at the file
    // would show in either of the checks that follow.
    writeConfig(R"({"loaded_sf2_file": "", "selected_instrument_index": 5})");
    EXPECT_EQ(configured_soundfont_path(file, fonts_), fonts_[1] + "jeden.sf2");
    const auto menu = makeMenu();
    ConsoleCapture console;
    EXPECT_TRUE(menu->readConfiguration(file));
    EXPECT_EQ(menu->selected_instrument_index, 3);
    EXPECT_EQ(menu->loaded_sf2_file, "jeden.sf2");

    fs::remove(configFile());
    // Opening a pipe for reading normally blocks until somebody writes, which would hang the
    // program at launch.
    ASSERT_EQ(::mkfifo(configFile().c_str(), 0600), 0);
    EXPECT_EQ(read_config_file(configFile().string()).state, ConfigFile::State::NotAFile);
    // Without an argument the menu reads the path itself, and so has to refuse the pipe in the
    // same way.
    EXPECT_FALSE(menu->readConfiguration());
    menu->saveConfiguration(); // nobody reads the pipe: a failure, not a hang
    EXPECT_NE(console.err().find("[Config] Nie udalo sie zapisac konfiguracji: "),
              std::string::npos);
    // The pipe is still there: the save did not rename a new file over it.
    EXPECT_TRUE(fs::is_fifo(configFile()));
}

} // namespace
