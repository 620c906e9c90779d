// The menu's screens: keys, Enter on every kind of line, and what each screen draws.
#include "menu_fixtures.hpp"
#include "ui/i18n.hpp"

#include "app/keyboard.hpp"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

namespace {

// What the menu hears when it asks whether a font is loaded. It is independent of any real
// synthesizer, so a test can draw the screens of a loaded font without loading one; SetUp puts it
// back to false.
bool synth_loaded_answer = false;
bool answer_synth_loaded() {
    return synth_loaded_answer;
}

constexpr MenuColor GREEN{46, 204, 113, 255};
constexpr MenuColor WHITE{255, 255, 255, 255};

bool same(const MenuColor& a, const MenuColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// One line of text as drawn. The defaulted equality compares positions exactly, which works
// because the expected coordinates are whole numbers that a float holds without rounding.
struct Row {
    std::string text;
    float x, y;
    bool green;
    bool operator==(const Row&) const = default;
};

// GoogleTest prints a Row through this operator when a comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{\"" << r.text << "\", " << r.x << ", " << r.y << (r.green ? ", green}" : "}");
}

// The text lines of a frame after the two header lines.
std::vector<Row> body_rows(ApplicationMenu& menu) {
    std::vector<Row> rows;
    int texts = 0;
    for (const MenuDrawCommand& c : menu.render()) {
        // The count grows only for text commands, since the first condition ends the test early
        // for the others. The clear and the separator line therefore do not use up the two skipped
        // headers.
        if (c.kind != MenuDrawCommand::Kind::Text || ++texts <= 2)
            continue;
        // With every body line proved green or white, a false `green` in a Row can only mean
        // white.
        EXPECT_TRUE(same(c.color, GREEN) || same(c.color, WHITE));
        rows.push_back({c.text, c.x, c.y, same(c.color, GREEN)});
    }
    return rows;
}

MenuEvent key(Key code) {
    return {MenuEvent::Type::KeyDown, code};
}

// A menu over two fake ports and a scratch folder with one real font and one broken file. Tests
// place it on a line, send keys and read its public members. The two flags below are the fixture's
// own, changed by handleEvent, and are not the global menu_active.
class MenuTest : public testing::Test {
protected:
    void SetUp() override {
        synth_loaded_answer = false;
        fonts_ = {dir_.folder("fonts")};
        link_soundfont(fonts_[0], "tim.sf2");
        write_bytes(fonts_[0] + "zepsuty.sf2", "to nie jest SoundFont");
        // The constructor already lists the ports and files, so the folder has to be filled before
        // this. The port callbacks point back into ports_, so a test that changes ports_ later
        // changes what this menu sees.
        menu_ = std::make_unique<ApplicationMenu>(ports_.access(), answer_synth_loaded, fonts_);
    }

    void press(Key code) { menu_->handleEvent(key(code), menu_active_, running_); }
    // Goes to a line directly, without the list rebuilding that Enter on the main list does. Tests
    // of outdated lists rely on that.
    void at(MenuScreen screen, int line) {
        menu_->screen = screen;
        menu_->selected_index = line;
    }
    void expectAt(MenuScreen screen, int line) {
        EXPECT_EQ(menu_->screen, screen);
        EXPECT_EQ(menu_->selected_index, line);
    }
    // Finds a file's line by name, so that no test depends on the order of the listing. A missing
    // name gives the size of the list, a line past its end.
    int lineOf(const Lines& lines, const std::string& text) {
        return static_cast<int>(std::find(lines.begin(), lines.end(), text) - lines.begin());
    }

    ScratchDir dir_;
    std::vector<std::string> fonts_;
    FakePorts ports_{{"Klawiatura A", "Klawiatura B"}};
    // Declared after ports_ so that it is destroyed first: the callbacks it was given hold a
    // pointer to ports_.
    std::unique_ptr<ApplicationMenu> menu_;
    bool menu_active_ = true;
    bool running_ = true;
};

} // namespace

TEST_F(MenuTest, StartsOnTheMainListAndShowsItself) {
    // Starts from false, so that the check below sees the constructor itself switch the global on.
    menu_active = false;
    ApplicationMenu menu({}, nullptr, {});
    EXPECT_TRUE(menu_active);
    EXPECT_EQ(menu.screen, MAIN_MENU);
    EXPECT_EQ(menu.selected_index, 0);
    EXPECT_FALSE(menu.use_sinusoid);
    EXPECT_EQ(menu.loaded_midi_port, -1);
    EXPECT_EQ(menu.loaded_sf2_file, "FluidR3_GM.sf2");
    EXPECT_TRUE(menu.sf2_instruments.empty());
}

TEST_F(MenuTest, TransitionTable) {
    struct Case {
        const char* name;
        MenuScreen from;
        int line;
        Key key;
        MenuScreen to;
        int to_line;
        bool menu_active;
        bool running;
    };
    // Lists here: ports "0: Klawiatura A", "1: Klawiatura B", back (3 lines); files: two and
    // the back line; no font, so the preset list is the back line alone.
    const int files_back = 2;
    // Enter on the back line of the files, presets, about and languages screens returns to the
    // main item that opened them. The generator's back line lands on item 0, as Escape does from
    // every screen below the main one.
    const std::vector<Case> cases = {
        {"main 0 opens the ports", MAIN_MENU, 0, KEY_RETURN, MIDI_PORT_LIST, 0, true, true},
        {"main 1 opens the generator", MAIN_MENU, 1, KEY_RETURN, GENERATOR, 0, true, true},
        {"main 2 opens the files", MAIN_MENU, 2, KEY_RETURN, SF2_FILE_LIST, 0, true, true},
        {"main 3 opens the presets", MAIN_MENU, 3, KEY_RETURN, PRESET_LIST, 0, true, true},
        {"main 4 opens about", MAIN_MENU, 4, KEY_RETURN, ABOUT, 4, true, true},
        {"main 5 quits", MAIN_MENU, 5, KEY_RETURN, MAIN_MENU, 5, false, false},
        {"escape on main leaves", MAIN_MENU, 3, KEY_ESCAPE, MAIN_MENU, 3, false, true},
        {"port back line", MIDI_PORT_LIST, 2, KEY_RETURN, MAIN_MENU, 0, true, true},
        {"generator back line", GENERATOR, 2, KEY_RETURN, MAIN_MENU, 0, true, true},
        {"file back line", SF2_FILE_LIST, files_back, KEY_RETURN, MAIN_MENU, 2, true, true},
        {"preset back line", PRESET_LIST, 0, KEY_RETURN, MAIN_MENU, 3, true, true},
        {"about enter", ABOUT, 4, KEY_RETURN, MAIN_MENU, 4, true, true},
        {"escape on ports", MIDI_PORT_LIST, 1, KEY_ESCAPE, MAIN_MENU, 0, true, true},
        {"escape on generator", GENERATOR, 2, KEY_ESCAPE, MAIN_MENU, 0, true, true},
        {"escape on files", SF2_FILE_LIST, 1, KEY_ESCAPE, MAIN_MENU, 0, true, true},
        {"escape on presets", PRESET_LIST, 0, KEY_ESCAPE, MAIN_MENU, 0, true, true},
        {"escape on about", ABOUT, 4, KEY_ESCAPE, MAIN_MENU, 0, true, true},
        {"down", MAIN_MENU, 2, KEY_DOWN, MAIN_MENU, 3, true, true},
        {"down from quit to the language", MAIN_MENU, 5, KEY_DOWN, MAIN_MENU, 6, true, true},
        {"down wraps", MAIN_MENU, 6, KEY_DOWN, MAIN_MENU, 0, true, true},
        {"up wraps", MAIN_MENU, 0, KEY_UP, MAIN_MENU, 6, true, true},
        {"main 6 opens the languages", MAIN_MENU, 6, KEY_RETURN, LANGUAGE_LIST, 0, true, true},
        {"language back line", LANGUAGE_LIST, 3, KEY_RETURN, MAIN_MENU, 6, true, true},
        {"language chosen", LANGUAGE_LIST, 0, KEY_RETURN, MAIN_MENU, 6, true, true},
        {"escape on languages", LANGUAGE_LIST, 2, KEY_ESCAPE, MAIN_MENU, 0, true, true},
        {"down wraps on languages", LANGUAGE_LIST, 3, KEY_DOWN, LANGUAGE_LIST, 0, true, true},
        {"up wraps on ports", MIDI_PORT_LIST, 0, KEY_UP, MIDI_PORT_LIST, 2, true, true},
        {"down wraps on generator", GENERATOR, 2, KEY_DOWN, GENERATOR, 0, true, true},
        {"about has one line", ABOUT, 4, KEY_DOWN, ABOUT, 0, true, true},
        {"other keys do nothing", GENERATOR, 1, key_from_char('z'), GENERATOR, 1, true, true},
        {"unknown keys do nothing", MAIN_MENU, 1, Key::Unknown, MAIN_MENU, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quit row clears both flags and the Escape row on the main list clears one, so they
        // are set again for each case.
        menu_active_ = running_ = true;
        if (c.from == MAIN_MENU && c.line == 3 && c.key == KEY_RETURN)
            menu_->sf2_instruments = {"stale"}; // must be rebuilt
        at(c.from, c.line);
        press(c.key);
        expectAt(c.to, c.to_line);
        EXPECT_EQ(menu_active_, c.menu_active);
        EXPECT_EQ(running_, c.running);
    }
    // The planted "stale" entry is gone: opening the presets without a font left the back line
    // alone.
    EXPECT_EQ(menu_->sf2_instruments, (Lines{"Powrot do Menu Glownego"}));
    EXPECT_FALSE(menu_->use_sinusoid);
    // The fake records closes and opens but not the reading of names, so this shows that opening
    // the port list and leaving it by the back line or Escape does not touch the current port.
    EXPECT_TRUE(ports_.calls.empty());
}

TEST_F(MenuTest, OnlyKeyDownEventsCount) {
    at(MAIN_MENU, 5);
    menu_->handleEvent({MenuEvent::Type::Quit, Key::Unknown}, menu_active_, running_);
    menu_->handleEvent({MenuEvent::Type::Other, KEY_RETURN}, menu_active_, running_);
    expectAt(MAIN_MENU, 5);
    EXPECT_TRUE(menu_active_);
    EXPECT_TRUE(running_);
}

// Enter reads the ports and the folder again: two ports and the new one, or two files and the new
// one, with the back line make four. The new file holds no font, yet it is listed.
TEST_F(MenuTest, OpeningAListRebuildsIt) {
    ports_.names.push_back("Nowa");
    write_bytes(fonts_[0] + "nowy.sf2", "x");
    press(KEY_RETURN);
    EXPECT_EQ(menu_->midi_devices.size(), 4u);
    press(KEY_ESCAPE);
    at(MAIN_MENU, 2);
    press(KEY_RETURN);
    EXPECT_EQ(menu_->sf2_files.size(), 4u);
}

TEST_F(MenuTest, PickingAPortSwitchesToIt) {
    at(MIDI_PORT_LIST, 1);
    ConsoleCapture console;
    press(KEY_RETURN);
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(console.err(), "");
    // The old port is closed before the new one is opened, and the new number is stored once the
    // open has succeeded.
    EXPECT_EQ(ports_.calls, (Lines{"close", "open 1"}));
    EXPECT_EQ(menu_->loaded_midi_port, 1);
    expectAt(MAIN_MENU, 0);
}

TEST_F(MenuTest, APortThatFailsToOpenIsReportedAndNotStored) {
    // A port can refuse by answering false with a text or by throwing. Both ways must end in the
    // same message, with the exception's own text in it, and neither may leave handleEvent as an
    // exception.
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "answers false");
        ports_.fail_open = !throws;
        ports_.throw_on_open = throws;
        // Port 0 is set beforehand, so a stored 1 and a reset to -1 would both be noticed.
        menu_->loaded_midi_port = 0;
        at(MIDI_PORT_LIST, 1);
        ConsoleCapture console;
        press(KEY_RETURN);
        EXPECT_EQ(console.err(), std::string("Nie udalo sie otworzyc portu MIDI #1: ") +
                                     (throws ? "biblioteka rzucila" : "port zajety") + "\n");
        EXPECT_EQ(menu_->loaded_midi_port, 0);
        expectAt(MAIN_MENU, 0);
    }
}

TEST_F(MenuTest, PortLinesThatAreNoPortDoNothing) {
    // The "Brak dostepnych urzadzen MIDI" line, and a port gone since the list was built.
    ApplicationMenu lonely({}, nullptr, {});
    lonely.screen = MIDI_PORT_LIST;
    lonely.handleEvent(key(KEY_RETURN), menu_active_, running_);
    EXPECT_EQ(lonely.screen, MIDI_PORT_LIST);
    EXPECT_EQ(lonely.selected_index, 0);

    ports_.names.pop_back();
    at(MIDI_PORT_LIST, 1);
    press(KEY_RETURN);
    expectAt(MIDI_PORT_LIST, 1);
    // Not even a close was asked for: the number is checked before the current port is given up.
    EXPECT_TRUE(ports_.calls.empty());
    EXPECT_EQ(menu_->loaded_midi_port, -1);
}

TEST_F(MenuTest, GeneratorChoice) {
    at(GENERATOR, 0);
    press(KEY_RETURN);
    EXPECT_TRUE(menu_->use_sinusoid);
    expectAt(MAIN_MENU, 1);
    at(GENERATOR, 1);
    press(KEY_RETURN);
    EXPECT_FALSE(menu_->use_sinusoid);
    expectAt(MAIN_MENU, 1);
}

TEST_F(MenuTest, PickingAFileLoadsItAndResetsThePreset) {
    // The menu loads into global_synth, so a synthesizer has to be installed before a file is
    // picked.
    SynthScope synth;
    // Both indices start away from 0, so that their reset by a successful load can be seen.
    menu_->loaded_instrument_index = 6;
    menu_->selected_instrument_index = 6;

    at(SF2_FILE_LIST, lineOf(menu_->sf2_files, "tim.sf2"));
    press(KEY_RETURN);
    EXPECT_TRUE(synth->isLoaded());
    EXPECT_EQ(menu_->loaded_sf2_file, "tim.sf2");
    EXPECT_EQ(menu_->loaded_instrument_index, 0);
    EXPECT_EQ(menu_->selected_instrument_index, 0);
    expectAt(MAIN_MENU, 3);

    // A file that fails leaves the three members, and the synthesizer has no font.
    menu_->loaded_instrument_index = 2;
    menu_->selected_instrument_index = 2;
    at(SF2_FILE_LIST, lineOf(menu_->sf2_files, "zepsuty.sf2"));
    {
        ConsoleCapture console;
        press(KEY_RETURN);
    }
    // A failed load costs the earlier font: the synthesizer is empty although the menu still names
    // tim.sf2 and keeps preset 2. The menu moves on to the preset item all the same.
    EXPECT_FALSE(synth->isLoaded());
    EXPECT_EQ(menu_->loaded_sf2_file, "tim.sf2");
    EXPECT_EQ(menu_->loaded_instrument_index, 2);
    EXPECT_EQ(menu_->selected_instrument_index, 2);
    expectAt(MAIN_MENU, 3);
}

TEST_F(MenuTest, AFileOnlyInALaterFolderIsLoadedFromThere) {
    SynthScope synth;
    const std::string later = dir_.folder("later");
    link_soundfont(later, "tylko.sf2");
    // The list holds bare names, so the load has to find the folder again by going through
    // sf2_directories. The explicit update is needed because the list was built before this folder
    // was added.
    menu_->sf2_directories.push_back(later);
    menu_->updateSf2Files();
    at(SF2_FILE_LIST, lineOf(menu_->sf2_files, "tylko.sf2"));
    press(KEY_RETURN);
    EXPECT_TRUE(synth->isLoaded());
    EXPECT_EQ(menu_->loaded_sf2_file, "tylko.sf2");
}

TEST_F(MenuTest, TheNoFilesLineDoesNothing) {
    ApplicationMenu empty({}, nullptr, {});
    empty.screen = SF2_FILE_LIST;
    // The notice names the system folder even though this menu was given no folders at all.
    ASSERT_EQ(empty.sf2_files.front(), "Brak plikow .sf2 w /usr/share/sounds/sf2/");
    empty.handleEvent(key(KEY_RETURN), menu_active_, running_);
    EXPECT_EQ(empty.screen, SF2_FILE_LIST);
    EXPECT_EQ(empty.selected_index, 0);
}

TEST_F(MenuTest, PickingAPresetSelectsIt) {
    SynthScope synth;
    ASSERT_TRUE(synth->load(TEST_SOUNDFONT, 44100));
    // The fake answer and the real synthesizer are separate; both must say that a font is loaded
    // for the preset to be listed and applied.
    synth_loaded_answer = true;
    at(MAIN_MENU, 3);
    press(KEY_RETURN);
    ASSERT_GT(menu_->sf2_instruments.size(), 8u);
    for (int i = 0; i < 7; ++i)
        press(KEY_DOWN);
    press(KEY_RETURN);
    EXPECT_EQ(menu_->selected_instrument_index, 7);
    EXPECT_EQ(menu_->loaded_instrument_index, 7);
    expectAt(MAIN_MENU, 3);

    press(KEY_RETURN);
    const auto rows = body_rows(*menu_);
    EXPECT_EQ(rows.at(8).text, "[GRA] " + menu_->sf2_instruments[7]);
}

// With no font loaded the choice goes into selected_instrument_index alone;
// loaded_instrument_index stays 0 because nothing was applied.
TEST_F(MenuTest, PresetChosenWithoutAFontIsRememberedButNotApplied) {
    menu_->sf2_instruments = {"a", "b", "Powrot do Menu Glownego"};
    at(PRESET_LIST, 1);
    press(KEY_RETURN);
    EXPECT_EQ(menu_->selected_instrument_index, 1);
    EXPECT_EQ(menu_->loaded_instrument_index, 0);
    expectAt(MAIN_MENU, 3);
}

TEST_F(MenuTest, RestoredSelectionPastTheList) {
    at(MAIN_MENU, 9);
    for (const Row& row : body_rows(*menu_))
        EXPECT_FALSE(row.green) << row.text;
    press(KEY_RETURN);
    expectAt(MAIN_MENU, 9);
    EXPECT_TRUE(menu_active_ && running_);
    press(KEY_UP);
    expectAt(MAIN_MENU, 8);
    at(MAIN_MENU, 9);
    press(KEY_DOWN);
    expectAt(MAIN_MENU, 0);
}

TEST_F(MenuTest, MainScreenFrame) {
    at(MAIN_MENU, 1);
    const auto& frame = menu_->render();
    // Stops the test here if the frame is too short, since the checks below index up to frame[3].
    ASSERT_GE(frame.size(), 4u);
    EXPECT_EQ(frame[0].kind, MenuDrawCommand::Kind::Clear);
    EXPECT_TRUE(same(frame[0].color, {20, 20, 20, 240}));
    EXPECT_EQ(frame[1].text, "=== MENU URUCHAMIANIA / KONFIGURACJI ===");
    EXPECT_EQ(frame[1].x, 40);
    EXPECT_EQ(frame[1].y, 30);
    EXPECT_EQ(frame[2].text, "Nawigacja: STRZAŁKI, Zatwierdź: ENTER, Wyjście z Menu: ESC");
    EXPECT_EQ(frame[2].y, 65);
    EXPECT_EQ(frame[3].kind, MenuDrawCommand::Kind::Line);
    EXPECT_TRUE(same(frame[3].color, {100, 100, 100, 255}));
    EXPECT_EQ(std::vector<float>({frame[3].x, frame[3].y, frame[3].x2, frame[3].y2}),
              std::vector<float>({40, 100, 1110, 100}));

    EXPECT_EQ(body_rows(*menu_), (std::vector<Row>{
                                     {"1. Wybór urządzenia MIDI", 60, 130, false},
                                     {"2. Tryb: Sinusoida / SF2", 60, 165, true},
                                     {"3. Wybierz plik SoundFont (SF2)", 60, 200, false},
                                     {"4. Wybierz Bank i Instrument SF2", 60, 235, false},
                                     {"5. O programie", 60, 270, false},
                                     {"6. Wyjście z programu", 60, 305, false},
                                     {"7. Język / Language", 60, 340, false},
                                 }));
}

TEST_F(MenuTest, ListScreensDrawTheirTitleAndLines) {
    at(MIDI_PORT_LIST, 2);
    EXPECT_EQ(body_rows(*menu_), (std::vector<Row>{
                                     {"WYBIERZ PORT URZADZENIA MIDI:", 60, 130, false},
                                     {"0: Klawiatura A", 80, 170, false},
                                     {"1: Klawiatura B", 80, 205, false},
                                     {"Powrot do Menu Glownego", 80, 240, true},
                                 }));
    at(SF2_FILE_LIST, 0);
    const auto rows = body_rows(*menu_);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Row{"WYBIERZ PLIK SOUNDFONT (.SF2):", 60, 130, false}));
    // The listing order is not assumed: the expected text comes from the menu's own list. Rows are
    // one ahead of list lines because row 0 is the title.
    EXPECT_EQ(rows[1], (Row{menu_->sf2_files[0], 80, 170, true}));
    EXPECT_EQ(rows[3], (Row{"Powrot do Menu Glownego", 80, 240, false}));
}

TEST_F(MenuTest, GeneratorMarksTheActiveLine) {
    struct Case {
        bool use_sinusoid;
        bool loaded;
        int marked; // -1 for none
    };
    // The sine is marked whether or not a font is loaded. The font's line is marked only when the
    // sine is off and a font is loaded, so the last case marks none.
    for (const Case& c : {Case{true, true, 0}, Case{true, false, 0}, Case{false, true, 1},
                          Case{false, false, -1}}) {
        SCOPED_TRACE(testing::Message() << c.use_sinusoid << c.loaded);
        menu_->use_sinusoid = c.use_sinusoid;
        synth_loaded_answer = c.loaded;
        // The selection stands on the back line, apart from either generator, so the green colour
        // and the [AKTYWNE] mark are checked separately.
        at(GENERATOR, 2);
        const auto rows = body_rows(*menu_);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0], (Row{"WYBIERZ GENERATOR DZWIEKU:", 60, 130, false}));
        for (int i = 0; i < 3; ++i) {
            const std::string prefix = i == c.marked ? "[AKTYWNE] " : "";
            EXPECT_EQ(rows[i + 1],
                      (Row{prefix + menu_->synth_modes[i], 80, 170 + 35.0f * i, i == 2}));
        }
    }
    EXPECT_EQ(menu_->synth_modes,
              (Lines{"Graj fale sinusoidalna (SINE)", "Graj próbki SoundFont (SF2)",
                     "Powrót do Menu Głównego"}));
}

TEST_F(MenuTest, PresetWindowOfEightLines) {
    synth_loaded_answer = true;
    menu_->sf2_instruments.clear();
    for (int i = 0; i < 20; ++i)
        menu_->sf2_instruments.push_back("Preset " + std::to_string(i));
    menu_->sf2_instruments.push_back("Powrot do Menu Glownego");
    // The [GRA] mark follows this index and not the selection. Preset 12 is in the second case's
    // window, on its last line, and outside the other two.
    menu_->selected_instrument_index = 12;

    struct Case {
        int selection;
        int first, last; // list lines drawn
    };
    // The window starts five lines above the selection, but not before 0, and ends seven lines
    // later or at the last line. Selection 10 gives 5 to 12; selection 19 gives 14 to 20, seven
    // lines, since the window is not moved back to fill the eighth.
    for (const Case& c : {Case{3, 0, 7}, Case{10, 5, 12}, Case{19, 14, 20}}) {
        SCOPED_TRACE(c.selection);
        at(PRESET_LIST, c.selection);
        const auto rows = body_rows(*menu_);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.last - c.first + 2));
        EXPECT_EQ(rows[0], (Row{"WYBIERZ BANK / INSTRUMENT (PRESET):", 60, 130, false}));
        for (int k = c.first; k <= c.last; ++k) {
            const int j = k - c.first;
            const std::string& line = menu_->sf2_instruments[k];
            EXPECT_EQ(rows[j + 1], (Row{k == 12 ? "[GRA] " + line : line, 80, 170 + 35.0f * j,
                                        k == c.selection}));
        }
    }
    at(PRESET_LIST, 10);
    EXPECT_TRUE(body_rows(*menu_)[6].green) << "the sixth row holds the selection";
}

// Page keys move eight lines and stop at the ends; Home and End jump there. 21 lines: 0..20.
TEST_F(MenuTest, PageKeysMoveAWindowThroughALongList) {
    // Without this answer the screen would draw the notice of a missing font instead of the list,
    // and the row checks at the end would fail.
    synth_loaded_answer = true;
    menu_->sf2_instruments.clear();
    for (int i = 0; i < 20; ++i)
        menu_->sf2_instruments.push_back("Preset " + std::to_string(i));
    menu_->sf2_instruments.push_back("Powrot do Menu Glownego");
    struct Case {
        int from;
        Key key;
        int to;
    };
    // Unlike the arrows, these keys do not wrap: from 16 a page down would reach 24 and stops at
    // 20, and from 5 a page up would reach -3 and stops at 0.
    const Case cases[] = {
        {0, Key::PageDown, 8},   {8, Key::PageDown, 16}, {16, Key::PageDown, 20},
        {20, Key::PageDown, 20}, {20, Key::PageUp, 12},  {5, Key::PageUp, 0},
        {0, Key::PageUp, 0},     {7, Key::End, 20},      {13, Key::Home, 0},
    };
    for (const Case& c : cases) {
        at(PRESET_LIST, c.from);
        press(c.key);
        expectAt(PRESET_LIST, c.to);
    }
    // The window follows the selection as the arrows move it: the sixth row holds it.
    at(PRESET_LIST, 0);
    press(Key::PageDown);
    EXPECT_TRUE(body_rows(*menu_)[6].green);
    EXPECT_EQ(body_rows(*menu_)[6].text, "Preset 8");
}

// The menu shown again from the piano never opens on the exit item.
TEST_F(MenuTest, ReopeningLeavesTheExitItem) {
    // An Enter pressed here would quit the program, so reopening moves to item 0. The other item
    // tried below, 2, keeps its place.
    at(MAIN_MENU, EXIT_ITEM);
    menu_->reopen();
    expectAt(MAIN_MENU, 0);
    at(MAIN_MENU, 2);
    menu_->reopen();
    expectAt(MAIN_MENU, 2);
}

TEST_F(MenuTest, PresetScreenWithoutAFont) {
    at(MAIN_MENU, 3);
    press(KEY_RETURN);
    // The notice takes the title's place, and the return line is fixed text, not the list's own
    // entry. Enter still works because the list holds its back line alone, at the selected index
    // 0.
    EXPECT_EQ(body_rows(*menu_), (std::vector<Row>{
                                     {"Plik SF2 nie jest obecnie załadowany!", 60, 130, false},
                                     {"-> Powrót do Menu Głównego", 80, 170, true},
                                 }));
    press(KEY_RETURN);
    expectAt(MAIN_MENU, 3);
}

TEST_F(MenuTest, AboutHighlightsOnlyItsReturnLine) {
    // Enter opens this screen with selection 4; here it is 0, and the return line must be green
    // all the same.
    at(ABOUT, 0);
    const auto rows = body_rows(*menu_);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (Row{"O PROGRAMIE:", 60, 130, false}));
    EXPECT_EQ(rows[1], (Row{"Sorvena 1.261004-2~VURI2 - Aplikacja do przyswajania akordów", 80, 170,
                            false}));
    EXPECT_EQ(rows[2], (Row{"Wspiera: Dynamiczne ładowanie SF2 oraz obsługę plików formatu MIDI",
                            80, 210, false}));
    EXPECT_EQ(rows[3].y, 250);
    EXPECT_FALSE(rows[3].green);
    EXPECT_EQ(rows[4], (Row{"-> Naciśnij ENTER, aby powrócić", 80, 310, true}));
    EXPECT_EQ(rows[5], (Row{"Podaczas grania, możesz wcisnąć klawisz ESC, aby wyświetlić menu", 80,
                            370, false}));
}

// Every menu screen in both languages: each text inside the window and none over another.
TEST_F(MenuTest, EveryScreenLaidOutInBothLanguages) {
    for (const LanguageChoice language : {LanguageChoice::Polish, LanguageChoice::English}) {
        // The language holds for the whole process, not for this menu alone, so it has to be put
        // back after the loop: the other tests compare Polish texts.
        init_ui_language(SORVENA_BUILD_LOCALEDIR, language);
        for (const MenuScreen screen : {MAIN_MENU, MIDI_PORT_LIST, GENERATOR, SF2_FILE_LIST,
                                        PRESET_LIST, ABOUT, LANGUAGE_LIST}) {
            at(screen, 0);
            // The rectangle a text covers, from its drawn position, its measured width and the
            // height of the main font.
            struct Box {
                float x0, y0, x1, y1;
                std::string text;
            };
            std::vector<Box> boxes;
            for (const MenuDrawCommand& c : menu_->render())
                if (c.kind == MenuDrawCommand::Kind::Text)
                    boxes.push_back({c.x, c.y, c.x + text_width(c.text, DrawFont::Main),
                                     c.y + FONT_HEIGHT[static_cast<int>(DrawFont::Main)], c.text});
            ASSERT_GE(boxes.size(), 2u) << screen;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                EXPECT_LE(boxes[i].x1, 1150) << screen << ": " << boxes[i].text;
                // Two boxes overlap when their ranges cross on both axes. The comparisons are
                // strict, so texts that merely touch at an edge pass. Starting at i + 1 checks
                // each pair once.
                for (std::size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(boxes[i].x0 < boxes[j].x1 && boxes[j].x0 < boxes[i].x1 &&
                                 boxes[i].y0 < boxes[j].y1 && boxes[j].y0 < boxes[i].y1)
                        << screen << ": " << boxes[i].text << " | " << boxes[j].text;
            }
        }
        at(MAIN_MENU, 0);
        // Shows that the language really changed; otherwise the layout could be checked twice in
        // the same one and still pass.
        EXPECT_EQ(body_rows(*menu_)[5].text,
                  language == LanguageChoice::English ? "6. Quit" : "6. Wyjście z programu");
    }
    set_ui_language(LanguageChoice::Polish);
}
