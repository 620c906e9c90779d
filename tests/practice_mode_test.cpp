// The practice mode as the program drives it: notes, keys and frames on a hand-moved clock, with
// its settings file and database in a scratch folder.
#include "audio/click.hpp"
#include "menu_fixtures.hpp"
#include "practice/practice_mode.hpp"
#include "theory/theory.hpp"
#include "ui/i18n.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <memory>

#include <array>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t T0 = 1797588930000; // 2026-12-18T10:15:30Z

class PracticeModeTest : public testing::Test {
protected:
    std::unique_ptr<PracticeMode> make(std::uint64_t seed = 11) {
        return std::make_unique<PracticeMode>(
            settingsPath(), dbPath(), [this] { return now_; }, seed);
    }
    std::string settingsPath() const { return (dir_.path() / "practice.json").string(); }
    std::string dbPath() const { return (dir_.path() / "progress.db").string(); }

    // Enters, returning what the mode printed.
    std::string enter(PracticeMode& mode, const std::set<int>& held = {}) {
        auto console = std::make_unique<ConsoleCapture>();
        mode.enter(held);
        return console->out();
    }
    // Holds the first note, taps each other one, then lets go of the first: a laptop keyboard's
    // way of playing a chord. Returns what the mode printed.
    std::string play(PracticeMode& mode, const std::set<int>& notes) {
        auto console = std::make_unique<ConsoleCapture>();
        const int first = *notes.begin();
        mode.noteOn(first);
        for (int note : notes)
            if (note != first) {
                mode.noteOn(note);
                mode.noteOff(note);
            }
        mode.noteOff(first);
        keep(mode);
        return console->out();
    }
    // A right answer is shown once the history has kept it, on the history's writer thread: the
    // frames until then, as the window would run them (the fake clock stands still).
    static void keep(PracticeMode& mode) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mode.verdictWaiting() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            mode.tick();
        }
        ASSERT_FALSE(mode.verdictWaiting());
    }
    // A frame, and the frames until an answer judged in it is kept.
    static void tick(PracticeMode& mode) {
        mode.tick();
        keep(mode);
    }
    std::set<int> rightChord(const PracticeMode& mode, int base = 48) const {
        return practice_hint_notes(*mode.target(), base);
    }
    std::string symbol(const PracticeMode& mode) const { return practice_symbol(*mode.target()); }
    // Frames until the history's threads have written every answer and computed the statistics
    // asked for.
    static void settle(PracticeMode& mode) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!mode.historySettled() && std::chrono::steady_clock::now() < deadline) {
            mode.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mode.tick();
        ASSERT_TRUE(mode.historySettled());
    }

    static bool shows(const DrawList& list, const std::string& text, DrawColor color) {
        return std::any_of(list.begin(), list.end(), [&](const DrawCommand& c) {
            return c.kind == DrawCommand::Kind::Text && c.text == text && c.color == color;
        });
    }
    static bool showsText(const DrawList& list, const std::string& part) {
        return std::any_of(list.begin(), list.end(), [&](const DrawCommand& c) {
            return c.text.find(part) != std::string::npos;
        });
    }

    ScratchDir dir_;
    std::int64_t now_ = T0;
};

constexpr DrawColor GOLD{255, 215, 0, 255};
constexpr DrawColor GREEN{46, 204, 113, 255};
constexpr DrawColor RED{231, 76, 60, 255};

} // namespace

TEST_F(PracticeModeTest, ARightAnswerIsStoredAndANewTargetFollows) {
    auto mode = make();
    const std::string entered = enter(*mode);
    ASSERT_TRUE(mode->target());
    const std::string first = symbol(*mode);
    EXPECT_EQ(entered, "[Cwiczenia] ZAGRAJ: " + first + "\n");
    // A new learner starts on major and minor triads in root position.
    EXPECT_TRUE(std::regex_match(first, std::regex("[A-G][#b]?m?"))) << first;
    DrawList frame = mode->render(60);
    EXPECT_TRUE(shows(frame, "ZAGRAJ: " + first, GOLD));
    EXPECT_TRUE(showsText(frame, "trzymaj bas i dogrywaj"));
    EXPECT_TRUE(showsText(frame, "Odpowiedzi: 0  Dobrze: 0  Seria: 0"));

    now_ += 2400;
    const std::set<int> chord = rightChord(*mode);
    auto console = std::make_unique<ConsoleCapture>();
    mode->noteOn(*chord.begin());
    for (int note : chord)
        if (note != *chord.begin()) {
            mode->noteOn(note);
            mode->noteOff(note);
        }
    // Judged once the chord has settled, timed to its last note.
    now_ += SETTLE_MS - 1;
    tick(*mode);
    EXPECT_EQ(console->out(), "");
    console = std::make_unique<ConsoleCapture>();
    now_ += 1;
    tick(*mode);
    EXPECT_EQ(console->out(), "[Cwiczenia] DOBRZE: " + first + " 2.4 s\n");
    frame = mode->render(60);
    EXPECT_TRUE(shows(frame, "DOBRZE! 2.4 s", GREEN));
    EXPECT_TRUE(showsText(frame, "Grasz: " + first));
    EXPECT_EQ(symbol(*mode), first) << "the next target waits for all keys up";

    console = std::make_unique<ConsoleCapture>();
    mode->noteOff(*chord.begin());
    const std::string next = console->out();
    EXPECT_NE(symbol(*mode), first);
    EXPECT_EQ(next, "[Cwiczenia] ZAGRAJ: " + symbol(*mode) + "\n");
    EXPECT_TRUE(showsText(mode->render(60), "Odpowiedzi: 1  Dobrze: 1  Seria: 1"));

    settle(*mode);
    ProgressDb db(dbPath(), now_);
    const auto rows = db.attempts();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].target, first);
    EXPECT_EQ(rows[0].at, "2026-12-18T10:15:32Z");
    EXPECT_TRUE(rows[0].correct);
    EXPECT_DOUBLE_EQ(rows[0].seconds, 2.4);
    EXPECT_EQ(rows[0].misses, 0);
    EXPECT_EQ(rows[0].kind, "akord");
    EXPECT_EQ(db.schedules().at(rows[0].item).box, 2); // quick: moved on
}

TEST_F(PracticeModeTest, AWrongChordSaysWhatIsMissingAndExtraOneMissPerAttempt) {
    auto mode = make();
    enter(*mode);
    const std::string target = symbol(*mode);
    std::set<int> wrong = rightChord(*mode);
    const int top = *wrong.rbegin();
    wrong.erase(top);
    wrong.insert(top + 1);
    const std::string mistake =
        describe_mistake(check_answer(*mode->target(), wrong), *mode->target(), {});
    ASSERT_NE(mistake.find("Brakuje: "), std::string::npos);
    ASSERT_NE(mistake.find("Zbedne: "), std::string::npos);
    EXPECT_TRUE(mode->hintNotes(60).empty());

    // Wrong as soon as the last note sounds; counted when the keys are all up.
    auto console = std::make_unique<ConsoleCapture>();
    const int bass = *wrong.begin();
    mode->noteOn(bass);
    for (int note : wrong)
        if (note != bass) {
            mode->noteOn(note);
            mode->noteOff(note);
        }
    mode->noteOn(top + 1); // tapped again in the same attempt
    mode->noteOff(top + 1);
    now_ += SETTLE_MS;
    tick(*mode);
    const std::string on_screen = describe_mistake(check_answer(*mode->target(), wrong),
                                                   *mode->target(), {}, MistakeText::Screen);
    EXPECT_NE(on_screen.find("Zbędne: "), std::string::npos) << on_screen;
    EXPECT_TRUE(shows(mode->render(60), on_screen, RED));
    EXPECT_EQ(console->out(), "");
    console = std::make_unique<ConsoleCapture>();
    mode->noteOff(bass);
    EXPECT_EQ(console->out(), "[Cwiczenia] Blad: " + target + " " + mistake + "\n");
    EXPECT_EQ(mode->hintNotes(60), practice_hint_notes(*mode->target(), 60));
    EXPECT_EQ(mode->hintNotes(72), practice_hint_notes(*mode->target(), 72));

    // A second wrong attempt is a second miss; too few notes, then every key up, a third.
    EXPECT_EQ(play(*mode, wrong), "[Cwiczenia] Blad: " + target + " " + mistake + "\n");
    const int bass_wanted = *rightChord(*mode).begin();
    const std::string too_few =
        describe_mistake(check_answer(*mode->target(), {bass_wanted}), *mode->target(), {});
    EXPECT_EQ(too_few.rfind("Brakuje: ", 0), 0u) << too_few;
    EXPECT_EQ(play(*mode, {bass_wanted}), "[Cwiczenia] Blad: " + target + " " + too_few + "\n");

    now_ += 5000;
    const std::string out = play(*mode, rightChord(*mode, 36));
    EXPECT_EQ(out.rfind("[Cwiczenia] DOBRZE: " + target + " 5.0 s\n", 0), 0u) << out;
    settle(*mode);
    ProgressDb db(dbPath(), now_);
    const auto rows = db.attempts();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].correct);
    EXPECT_EQ(rows[0].misses, 3);
    EXPECT_EQ(db.counts(), (AnswerCounts{1, 0, 0}));
}

TEST_F(PracticeModeTest, HintAfterEightSecondsAndHeldKeysAtEntryAreNoAnswer) {
    auto mode = make();
    enter(*mode, {30});
    now_ += HINT_AFTER_MS - 1;
    tick(*mode);
    EXPECT_TRUE(mode->hintNotes(60).empty());
    now_ += 1;
    tick(*mode);
    EXPECT_EQ(mode->hintNotes(60), practice_hint_notes(*mode->target(), 60));
    EXPECT_TRUE(showsText(mode->render(60), "Podpowiedź"));

    // Played while the key held at entry is still down: ignored.
    const std::string target = symbol(*mode);
    auto console = std::make_unique<ConsoleCapture>();
    for (int note : rightChord(*mode))
        mode->noteOn(note);
    for (int note : rightChord(*mode))
        mode->noteOff(note);
    mode->noteOff(30);
    EXPECT_EQ(console->out(), "");
    EXPECT_EQ(play(*mode, rightChord(*mode)).rfind("[Cwiczenia] DOBRZE: " + target, 0), 0u);

    console = std::make_unique<ConsoleCapture>();
    mode->leave();
    mode->noteOn(60);
    mode->noteOff(60);
    EXPECT_EQ(console->out(), "");
    EXPECT_TRUE(mode->render(60).empty());
    EXPECT_TRUE(mode->hintNotes(60).empty());
}

TEST_F(PracticeModeTest, ARestartKeepsCountsAndSchedules) {
    std::vector<PracticeItem> answered;
    {
        auto mode = make();
        enter(*mode);
        for (int i = 0; i < 3; ++i) {
            answered.push_back(*mode->target());
            now_ += 1500;
            play(*mode, rightChord(*mode));
        }
        EXPECT_EQ(mode->counts(), (AnswerCounts{3, 3, 3}));
    }
    // Quick answers moved all three to box 2: a minute later the first one is the most overdue.
    now_ += 61'000;
    auto mode = make(99);
    enter(*mode);
    EXPECT_EQ(mode->counts(), (AnswerCounts{3, 3, 3}));
    EXPECT_TRUE(showsText(mode->render(60), "Odpowiedzi: 3  Dobrze: 3  Seria: 3"));
    EXPECT_EQ(mode->target(), answered[0]);
    EXPECT_EQ(ProgressDb(dbPath(), now_).schedules().size(), 3u);
}

TEST_F(PracticeModeTest, SettingsAndStatisticsScreens) {
    auto mode = make();
    enter(*mode);
    now_ += 1000;
    play(*mode, rightChord(*mode));

    EXPECT_FALSE(mode->handleKey(Key::Left)); // the caller's octave shift on the drill
    EXPECT_FALSE(mode->handleKey(key_from_char('z')));
    ASSERT_TRUE(mode->handleKey(Key::Tab));
    EXPECT_EQ(mode->screen(), PracticeMode::Screen::Settings);
    // Roots: the first key; inversions on; the seventh type (7) added.
    for (Key key : {Key::Down, Key::Right, Key::Down, Key::Return, Key::Up, Key::Up})
        EXPECT_TRUE(mode->handleKey(key));
    for (int i = 0; i < 6; ++i)
        mode->handleKey(Key::Right);
    EXPECT_TRUE(showsText(mode->render(60), "Typ akordu: < 7 >"));
    mode->handleKey(Key::Return);
    PracticeSettings expected;
    expected.types = {"", "m", "7"};
    expected.roots = PRACTICE_KEY_NAMES.front();
    expected.inversions = true;
    EXPECT_EQ(load_practice_settings(settingsPath()), expected);
    EXPECT_EQ(mode->settings(), expected);
    // The last chosen type cannot be taken away.
    for (int i = 0; i < 6; ++i)
        mode->handleKey(Key::Left);
    mode->handleKey(Key::Return); // "" off
    mode->handleKey(Key::Right);
    mode->handleKey(Key::Return); // m off
    for (int i = 0; i < 5; ++i)
        mode->handleKey(Key::Right);
    mode->handleKey(Key::Return); // 7 stays
    EXPECT_EQ(load_practice_settings(settingsPath()).types, std::vector<std::string>{"7"});

    ASSERT_TRUE(mode->handleKey(Key::Tab));
    EXPECT_EQ(mode->screen(), PracticeMode::Screen::Statistics);
    settle(*mode);
    const DrawList stats = mode->render(60);
    EXPECT_TRUE(showsText(stats, "STATYSTYKI (1 odpowiedź)"));
    EXPECT_TRUE(std::any_of(stats.begin(), stats.end(), [](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::FillRect && c.color == GREEN && c.y2 > 100;
    })) << "today's bar at full accuracy";
    EXPECT_GE(std::count_if(stats.begin(), stats.end(),
                            [](const DrawCommand& c) { return c.kind == DrawCommand::Kind::Line; }),
              2);

    auto console = std::make_unique<ConsoleCapture>();
    ASSERT_TRUE(mode->handleKey(Key::Tab));
    const std::string out = console->out();
    EXPECT_EQ(mode->screen(), PracticeMode::Screen::Drill);
    // The old target is no longer drilled: a dominant seventh in C major, in any inversion.
    const PracticeItem target = *mode->target();
    EXPECT_EQ(PRACTICE_CHORD_TYPES[target.type].suffix, std::string("7"));
    const auto roots = key_root_pitch_classes(PRACTICE_KEY_NAMES.front());
    EXPECT_NE(std::find(roots->begin(), roots->end(), target.root), roots->end());
    EXPECT_EQ(out, "[Cwiczenia] ZAGRAJ: " + symbol(*mode) + "\n");
}

namespace {

// Settings of a progression drill written before the mode first opens.
void write_settings(const std::string& path, const std::string& json) {
    write_bytes(path, json);
}

std::string console_of(const std::string& printed, const char* what) {
    std::string lines;
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(std::string("[Cwiczenia] ") + what, 0) == 0)
            lines += line.substr(12) + "\n";
    return lines;
}

} // namespace

TEST_F(PracticeModeTest, ProgressionChordsAnsweredInTurnAndStoredWithChangeTimes) {
    write_settings(settingsPath(), R"({"drill": "progresje", "key": "F-dur",
        "progressions": ["I-IV-V-I"]})");
    auto mode = make();
    EXPECT_EQ(enter(*mode), "[Cwiczenia] ZAGRAJ: F (I, F-dur)\n");
    EXPECT_EQ(mode->progressionKey(), parse_key("F-dur"));
    DrawList frame = mode->render(60);
    EXPECT_TRUE(shows(frame, "ZAGRAJ: F (I, F-dur)", GOLD));
    EXPECT_TRUE(showsText(frame, "I-IV-V-I, F-dur:  [F]  Bb  C  F"));

    // Each right chord shows the next at once; its time runs from that answer.
    now_ += 2000;
    EXPECT_EQ(play(*mode, {53, 57, 60}),
              "[Cwiczenia] DOBRZE: F 2.0 s\n[Cwiczenia] ZAGRAJ: Bb (IV, F-dur)\n");
    EXPECT_TRUE(showsText(mode->render(60), "DOBRZE! F 2.0 s"));
    now_ += 1500;
    // Any voicing with the root lowest, doublings allowed.
    EXPECT_EQ(play(*mode, {46, 62, 65, 70, 77}),
              "[Cwiczenia] DOBRZE: Bb 1.5 s\n[Cwiczenia] ZAGRAJ: C (V, F-dur)\n");
    // A wrong attempt on the dominant, named in the key; the lowest note must be the root.
    now_ += 1000;
    EXPECT_EQ(play(*mode, {48, 52, 56}), "[Cwiczenia] Blad: C Brakuje: G  Zbedne: Ab\n");
    EXPECT_EQ(play(*mode, {52, 55, 60}), "[Cwiczenia] Blad: C Bas: E zamiast C\n");
    EXPECT_EQ(mode->hintNotes(60), (std::set<int>{60, 64, 67}));
    now_ += 2000;
    EXPECT_EQ(play(*mode, {48, 55, 64}),
              "[Cwiczenia] DOBRZE: C 3.0 s\n[Cwiczenia] ZAGRAJ: F (I, F-dur)\n");
    EXPECT_TRUE(mode->hintNotes(60).empty()) << "a new chord starts without the hint";

    // The last chord: the progression starts again when every key is up, timed from then; its
    // slow change to C with misses brings it back marked.
    now_ += 800;
    auto console = std::make_unique<ConsoleCapture>();
    mode->noteOn(41);
    mode->noteOn(57);
    mode->noteOn(60);
    now_ += SETTLE_MS;
    tick(*mode);
    EXPECT_EQ(console->out(), "[Cwiczenia] DOBRZE: F 0.8 s\n");
    const std::int64_t played_through = now_;
    now_ += 5000;
    console = std::make_unique<ConsoleCapture>();
    for (int note : {41, 57, 60})
        mode->noteOff(note);
    EXPECT_EQ(console->out(),
              "[Cwiczenia] Powtorka: I-IV-V-I, F-dur (najwolniejsza zmiana: 3.0 s)\n"
              "[Cwiczenia] ZAGRAJ: F (I, F-dur)\n");
    EXPECT_TRUE(showsText(mode->render(60), "Powtórka (najwolniejsza zmiana: 3.0 s)   I-IV-V-I"));
    now_ += 1200;
    EXPECT_EQ(console_of(play(*mode, {41, 57, 60}), "DOBRZE"), "DOBRZE: F 1.2 s\n");
    EXPECT_TRUE(showsText(mode->render(60), "Odpowiedzi: 5  Dobrze: 4  Seria: 2"));

    settle(*mode);
    ProgressDb db(dbPath(), now_);
    const auto rows = db.attempts("progresja");
    ASSERT_EQ(rows.size(), 5u);
    struct Row {
        const char* item;
        const char* target;
        const char* numeral;
        double seconds;
        int misses;
    };
    const Row expected[] = {
        {"I-IV-V-I:1", "F", "I", 2.0, 0}, {"I-IV-V-I:2", "Bb", "IV", 1.5, 0},
        {"I-IV-V-I:3", "C", "V", 3.0, 2}, {"I-IV-V-I:4", "F", "I", 0.8, 0},
        {"I-IV-V-I:1", "F", "I", 1.2, 0},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].kind, "progresja");
        EXPECT_EQ(rows[i].item, expected[i].item);
        EXPECT_EQ(rows[i].target, expected[i].target);
        EXPECT_EQ(rows[i].numeral, expected[i].numeral);
        EXPECT_EQ(rows[i].key_name, "F-dur");
        EXPECT_DOUBLE_EQ(rows[i].seconds, expected[i].seconds) << i;
        EXPECT_EQ(rows[i].misses, expected[i].misses);
        EXPECT_EQ(rows[i].correct, expected[i].misses == 0);
    }
    EXPECT_TRUE(db.attempts().empty());
    // One schedule for the progression in its key, none for its chords: box 1, due its slowest
    // change before it was played through.
    const auto schedules = db.schedules();
    ASSERT_EQ(schedules.size(), 1u);
    EXPECT_EQ(schedules.at("I-IV-V-I@F-dur"),
              (ItemSchedule{1, played_through - SETTLE_MS - 3000, 1, played_through - SETTLE_MS}));

    // Statistics of the progression drill: changes only (1.5, 3.0, 0.8).
    ASSERT_TRUE(mode->handleKey(Key::Tab));
    ASSERT_TRUE(mode->handleKey(Key::Tab));
    settle(*mode);
    const DrawList stats = mode->render(60);
    EXPECT_TRUE(showsText(stats, "STATYSTYKI PROGRESJI (5 odpowiedzi)"));
    EXPECT_TRUE(showsText(stats, "I-IV-V-I: 1.5 s, 80%  najwolniej: F-dur 1.5 s"));
    EXPECT_TRUE(showsText(stats, "mediana zmian"));
}

TEST_F(PracticeModeTest, MollProgressionRoundTheCircleInPolishNames) {
    write_settings(settingsPath(), R"({"drill": "progresje", "key": "d-moll", "cycle": true,
        "progressions": ["ii°-V-i"], "note_names": "polskie"})");
    auto mode = make();
    std::string printed = enter(*mode);
    // Each key's three chords, then the next key a fifth up; after twelve keys, d-moll again.
    for (int chord = 0; chord < 13 * 3; ++chord) {
        now_ += 1000;
        printed += play(*mode, rightChord(*mode));
    }
    const std::string targets = console_of(printed, "ZAGRAJ");
    std::string expected;
    for (const auto& [key, ii, v, i] :
         std::vector<std::array<const char*, 4>>{{"d-moll", "Edim", "A", "Dm"},
                                                 {"a-moll", "Hdim", "E", "Am"},
                                                 {"e-moll", "Fisdim", "H", "Em"},
                                                 {"h-moll", "Cisdim", "Fis", "Hm"},
                                                 {"fis-moll", "Gisdim", "Cis", "Fism"},
                                                 {"cis-moll", "Disdim", "Gis", "Cism"},
                                                 {"gis-moll", "Aisdim", "Dis", "Gism"},
                                                 {"es-moll", "Fdim", "B", "Esm"},
                                                 {"b-moll", "Cdim", "F", "Bm"},
                                                 {"f-moll", "Gdim", "C", "Fm"},
                                                 {"c-moll", "Ddim", "G", "Cm"},
                                                 {"g-moll", "Adim", "D", "Gm"},
                                                 {"d-moll", "Edim", "A", "Dm"}})
        expected += std::string("ZAGRAJ: ") + ii + " (ii°, " + key + ")\nZAGRAJ: " + v + " (V, " +
                    key + ")\nZAGRAJ: " + i + " (i, " + key + ")\n";
    EXPECT_EQ(targets, expected + "ZAGRAJ: Hdim (ii°, a-moll)\n");
    EXPECT_EQ(console_of(printed, "Blad"), "");

    // In a-moll again: the dominant's leading tone is Gis.
    ASSERT_EQ(mode->targetLine(), "ZAGRAJ: Hdim (ii°, a-moll)");
    play(*mode, rightChord(*mode));
    ASSERT_EQ(mode->targetLine(), "ZAGRAJ: E (V, a-moll)");
    EXPECT_EQ(play(*mode, {52, 55, 59}), "[Cwiczenia] Blad: E Brakuje: Gis  Zbedne: G\n");
    auto console = std::make_unique<ConsoleCapture>();
    mode->noteOn(45);
    mode->noteOn(60);
    mode->noteOn(64);
    EXPECT_TRUE(showsText(mode->render(60), "Grasz: Am  (i w a-moll)"));
    for (int note : {45, 60, 64})
        mode->noteOff(note);
    console->out();
}

TEST_F(PracticeModeTest, ChordDrillOnAKeysRootsIsSpelledInItAndNamesDegrees) {
    write_settings(settingsPath(), R"({"roots": "F-dur", "types": ["", "7"],
        "note_names": "polskie"})");
    auto mode = make();
    std::string printed = enter(*mode);
    for (int i = 0; i < 20; ++i) {
        now_ += 1000;
        printed += play(*mode, rightChord(*mode));
    }
    const std::string targets = console_of(printed, "ZAGRAJ");
    std::istringstream in(targets);
    std::set<std::string> seen;
    for (std::string line; std::getline(in, line);)
        seen.insert(line.substr(8));
    for (const std::string& symbol : seen) {
        EXPECT_EQ(symbol.find('#'), std::string::npos) << symbol;
        EXPECT_EQ(symbol.find("Ais"), std::string::npos) << symbol;
    }
    EXPECT_TRUE(seen.count("B") + seen.count("B7") > 0) << targets;
    // The item ids stay those of the sharps, so history and boxes carry over.
    settle(*mode);
    for (const AttemptRecord& row : ProgressDb(dbPath(), now_).attempts())
        EXPECT_EQ(row.item.find('b'), std::string::npos) << row.item;

    // The chord held, as a degree of the drill's key.
    auto console = std::make_unique<ConsoleCapture>();
    mode->noteOn(46);
    mode->noteOn(62);
    mode->noteOn(65);
    EXPECT_TRUE(showsText(mode->render(60), "Grasz: B  (IV w F-dur)"));
    for (int note : {46, 62, 65})
        mode->noteOff(note);
    console->out();
}

TEST_F(PracticeModeTest, HeldChordNamedAsADegreeOnlyOfAKeyTheLearnerChose) {
    {
        // No key chosen: the chord alone, not a degree of the default C-dur.
        auto mode = make();
        enter(*mode);
        mode->handleKey(Key::Tab);
        for (int note : {43, 45, 48, 52})
            mode->noteOn(note);
        mode->handleKey(Key::Tab);
        mode->handleKey(Key::Tab);
        const DrawList frame = mode->render(60);
        EXPECT_TRUE(showsText(frame, "Grasz: Am7/G"));
        EXPECT_FALSE(showsText(frame, " w C-dur)"));
        for (int note : {43, 45, 48, 52})
            mode->noteOff(note);
    }
    write_settings(settingsPath(), R"({"roots": "C-dur"})");
    auto mode = make();
    enter(*mode);
    mode->handleKey(Key::Tab); // held notes on another screen are no answer
    for (int note : {43, 45, 48, 52})
        mode->noteOn(note);
    mode->handleKey(Key::Tab);
    mode->handleKey(Key::Tab);
    EXPECT_TRUE(showsText(mode->render(60), "Grasz: Am7/G  (vi7 w C-dur)"));
    for (int note : {43, 45, 48, 52})
        mode->noteOff(note);
    // Not a chord of the key: the name alone, its root named as outside any key (a wrong
    // answer, its line not looked at here).
    auto console = std::make_unique<ConsoleCapture>();
    for (int note : {49, 53, 56})
        mode->noteOn(note);
    const DrawList frame = mode->render(60);
    EXPECT_TRUE(showsText(frame, "Grasz: Db"));
    EXPECT_FALSE(showsText(frame, " w C-dur)"));
    for (int note : {49, 53, 56})
        mode->noteOff(note);
    console->out();
}

TEST_F(PracticeModeTest, ProgressionSettingsOnTheSettingsScreen) {
    auto mode = make();
    enter(*mode);
    ASSERT_TRUE(mode->handleKey(Key::Tab));
    // Drill, key, the first progression off, cycle on, Polish names.
    for (Key key : {Key::Down, Key::Down, Key::Down, Key::Right, Key::Down, Key::Right, Key::Down,
                    Key::Return, Key::Down, Key::Return, Key::Down, Key::Right})
        EXPECT_TRUE(mode->handleKey(key));
    const DrawList screen = mode->render(60);
    for (const char* line :
         {"Ćwiczenie: < progresje >", "Tonacja: < G-dur >", "Progresja: < I-IV-V-I >  nie",
          "Cykl kwintowy: tak", "Nazwy nut: < polskie >"})
        EXPECT_TRUE(showsText(screen, line)) << line;
    for (const DrawCommand& c : screen)
        if (c.kind == DrawCommand::Kind::Text) {
            EXPECT_GE(c.x, 20);
            EXPECT_GE(c.y, 45);
            EXPECT_LE(c.y + (c.font == DrawFont::Small ? 16 : 24), 222) << c.text;
        }
    PracticeSettings expected;
    expected.drill = "progresje";
    expected.key = "G-dur";
    expected.progressions = {"ii-V-I", "I-V-vi-IV", "I-vi-IV-V", "i-iv-V-i", "ii°-V-i"};
    expected.cycle = true;
    expected.note_names = "polskie";
    EXPECT_EQ(load_practice_settings(settingsPath()), expected);
    // Every progression back on is stored as the empty list.
    mode->handleKey(Key::Up);
    mode->handleKey(Key::Up);
    mode->handleKey(Key::Return);
    EXPECT_TRUE(load_practice_settings(settingsPath()).progressions.empty());
    mode->handleKey(Key::Return);

    // Back on the drill: the first chosen progression of the key's mode.
    mode->handleKey(Key::Tab);
    auto console = std::make_unique<ConsoleCapture>();
    mode->handleKey(Key::Tab);
    EXPECT_EQ(console->out(), "[Cwiczenia] ZAGRAJ: Am (ii, G-dur)\n");
    EXPECT_EQ(mode->progression()->name, "ii-V-I");
}

// A MIDI keyboard delivers a chord's notes a few milliseconds apart, in any order: the drill
// judges only once no note-on has come for SETTLE_MS, so an extra note is caught wherever it
// lands, unless it comes after the chord has settled (a new, later note of the same attempt).
TEST_F(PracticeModeTest, AChordIsJudgedOnlyOnceItHasSettled) {
    write_settings(settingsPath(), R"({"types": ["7"]})");
    enum class Extra { None, First, Middle, Last };
    enum class Order { BassUp, TopDown };
    struct Case {
        Extra extra;
        Order order;
        std::int64_t gap_ms;       // between consecutive note-ons
        std::int64_t extra_gap_ms; // before (Last) or after (First, Middle) the extra note
        bool right;
    };
    const std::int64_t PAST = SETTLE_MS + 15;
    const Case cases[] = {
        {Extra::None, Order::BassUp, 0, 0, true},
        {Extra::None, Order::TopDown, 5, 5, true},
        {Extra::None, Order::TopDown, 20, 20, true},
        {Extra::First, Order::BassUp, 0, 0, false},
        {Extra::First, Order::BassUp, 5, 5, false},
        {Extra::First, Order::TopDown, 20, 20, false},
        {Extra::Middle, Order::BassUp, 0, 0, false},
        {Extra::Middle, Order::TopDown, 5, 5, false},
        {Extra::Middle, Order::BassUp, 20, 20, false},
        {Extra::Last, Order::BassUp, 0, 0, false},
        {Extra::Last, Order::BassUp, 5, 5, false},
        {Extra::Last, Order::TopDown, 20, 20, false},
        {Extra::Last, Order::BassUp, 20, SETTLE_MS - 1, false},
        // Past the settling time: the chord alone was already the answer...
        {Extra::Last, Order::BassUp, 5, PAST, true},
        // ...while a note that came first, or between, belongs to the chord it settled into.
        {Extra::First, Order::BassUp, 5, PAST, false},
        {Extra::Middle, Order::TopDown, 5, PAST, false},
    };
    auto mode = make();
    enter(*mode);
    for (const Case& c : cases) {
        const std::string target = symbol(*mode);
        const std::set<int> chord = rightChord(*mode);
        std::vector<int> notes(chord.begin(), chord.end());
        if (c.order == Order::TopDown)
            std::reverse(notes.begin(), notes.end());
        // A pitch class outside the chord, above it, so the bass stays right.
        int extra = *chord.rbegin() + 1;
        while (practice_pitch_classes(*mode->target()).count(extra % 12) > 0)
            ++extra;
        // Note-on times, from 0.
        std::vector<std::pair<std::int64_t, int>> ons;
        std::int64_t at = 0;
        const auto add = [&](int note, std::int64_t gap) {
            at += ons.empty() ? 0 : gap;
            ons.emplace_back(at, note);
        };
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (c.extra == Extra::First && i == 0) {
                add(extra, 0);
                add(notes[i], c.extra_gap_ms);
                continue;
            }
            if (c.extra == Extra::Middle && i == 1) {
                add(extra, c.gap_ms);
                add(notes[i], c.extra_gap_ms);
                continue;
            }
            add(notes[i], c.gap_ms);
        }
        if (c.extra == Extra::Last)
            add(extra, c.extra_gap_ms);

        // Frames every millisecond, as often as the notes could come; every key up at the end.
        const std::int64_t start = now_;
        auto console = std::make_unique<ConsoleCapture>();
        std::size_t next = 0;
        for (std::int64_t t = 0; t <= at + SETTLE_MS + 5; ++t) {
            now_ = start + t;
            while (next < ons.size() && ons[next].first == t)
                mode->noteOn(ons[next++].second);
            tick(*mode);
        }
        for (const auto& on : ons)
            mode->noteOff(on.second);
        const std::string printed = console->out();
        const std::string what = std::string(c.right ? "right" : "wrong") + ", extra " +
                                 std::to_string(static_cast<int>(c.extra)) + ", gap " +
                                 std::to_string(c.gap_ms) + "/" + std::to_string(c.extra_gap_ms) +
                                 ":\n" + printed;
        if (c.right) {
            EXPECT_NE(console_of(printed, "DOBRZE"), "") << what;
            EXPECT_EQ(console_of(printed, "Blad"), "") << what;
        } else {
            EXPECT_EQ(console_of(printed, "DOBRZE"), "") << what;
            EXPECT_NE(printed.find("[Cwiczenia] Blad: " + target + " Zbedne: "), std::string::npos)
                << what;
            // Answered right to move on.
            now_ += 1000;
            play(*mode, rightChord(*mode));
        }
        now_ += 1000;
    }
}

namespace {

// A hand on a keyboard: at each time (ms from the case's start) keys go down ("+53") or up
// ("-48").
struct Touch {
    std::int64_t at;
    const char* keys;
};

// Plays the touches with a frame every millisecond and 300 ms of frames after the last;
// returns what the mode printed.
std::string perform(PracticeMode& mode, std::int64_t& now, const std::vector<Touch>& touches,
                    NoteInput input) {
    auto console = std::make_unique<ConsoleCapture>();
    const std::int64_t start = now;
    std::size_t next = 0;
    for (std::int64_t t = 0; next < touches.size() || t <= touches.back().at + 300; ++t) {
        now = start + t;
        for (; next < touches.size() && touches[next].at == t; ++next) {
            std::istringstream keys(touches[next].keys);
            for (std::string key; keys >> key;) {
                const int note = std::stoi(key.substr(1));
                if (key[0] == '+')
                    mode.noteOn(note, input);
                else
                    mode.noteOff(note);
            }
        }
        mode.tick();
        // A right answer is shown once the history keeps it: frames until then, the fake
        // clock standing still.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mode.verdictWaiting() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            mode.tick();
        }
    }
    return console->out();
}

// The printed lines of the kinds the cases look at, without their prefix.
std::string verdicts(const std::string& printed) {
    return console_of(printed, "DOBRZE") + console_of(printed, "Blad") +
           console_of(printed, "Prowadzenie");
}

} // namespace

TEST_F(PracticeModeTest, OnAMidiKeyboardTheChordHeldIsJudged) {
    struct Case {
        const char* what;
        const char* settings;
        NoteInput input;
        std::vector<Touch> touches;
        std::string printed; // the verdict lines, as verdicts() orders them
        std::string shown;   // in the verdict line at the end, or empty
    };
    const char* c_major = R"({"drill": "progresje", "key": "C-dur",
        "progressions": ["I-IV-V-I"], "voice_leading": true})";
    const char* a_major = R"({"drill": "progresje", "key": "A-dur",
        "progressions": ["I-IV-V-I"], "voice_leading": false})";
    const Case cases[] = {
        {"legato with a held common tone",
         c_major,
         NoteInput::MidiKeyboard,
         {{0, "+48 +52 +55 +60"}, {500, "-48 -52 -55"}, {800, "+53 +57"}, {1200, "-53 -57 -60"}},
         "DOBRZE: C 0.0 s\nDOBRZE: F 0.8 s\nProwadzenie glosow: 8 (najmniej 3)\n",
         "DOBRZE! F 0.8 s"},
        {"the common tone let go of last",
         c_major,
         NoteInput::MidiKeyboard,
         {{0, "+48 +52 +55 +60"},
          {500, "+53"},
          {520, "-52 -55"},
          {530, "+57"},
          {900, "-48"},
          {1200, "-53 -57 -60"}},
         "DOBRZE: C 0.0 s\nDOBRZE: F 0.5 s\nProwadzenie glosow: 3 (najmniej 3)\n",
         "DOBRZE! F 0.5 s"},
        {"overlapping legato: the next chord down 50 ms before the last is let go of",
         c_major,
         NoteInput::MidiKeyboard,
         {{0, "+48 +52 +55"},
          {500, "-48 -52 -55 +53 +57 +60"},
          {1500, "+55 +59 +62"},
          {1550, "-53 -57 -60"},
          {1900, "-55 -59 -62"}},
         "DOBRZE: C 0.0 s\nDOBRZE: F 0.5 s\nDOBRZE: G 1.0 s\n"
         "Prowadzenie glosow: 13 (najmniej 3)\nProwadzenie glosow: 6 (najmniej 6)\n",
         "DOBRZE! G 1.0 s"},
        {"a key of the chord before held on to the end: judged when every key is up",
         c_major,
         NoteInput::MidiKeyboard,
         {{0, "+48 +52 +55"}, {300, "-48 -55"}, {400, "+53 +57 +60"}, {800, "-52 -53 -57 -60"}},
         "DOBRZE: C 0.0 s\nDOBRZE: F 0.4 s\nProwadzenie glosow: 13 (najmniej 3)\n",
         "DOBRZE! F 0.4 s"},
        {"a finger corrected without lifting the hand: one miss, then right",
         a_major,
         NoteInput::MidiKeyboard,
         {{0, "+57 +62 +64"}, {300, "-62"}, {400, "+61"}, {700, "-57 -61 -64"}},
         "DOBRZE: A 0.4 s\nBlad: A Brakuje: C#  Zbedne: D\n",
         "DOBRZE! A 0.4 s   po błędzie"},
        {"a wrong finger let go of leaves the chord right",
         a_major,
         NoteInput::MidiKeyboard,
         {{0, "+57 +61 +62 +64"}, {300, "-62"}, {600, "-57 -61 -64"}},
         "DOBRZE: A 0.0 s\nBlad: A Zbedne: D\n",
         "DOBRZE! A 0.0 s   po błędzie"},
        {"a wrong chord let go of is one miss, however the hand comes up",
         a_major,
         NoteInput::MidiKeyboard,
         {{0, "+57 +62 +64"}, {300, "-64"}, {400, "-62"}, {500, "-57"}},
         "Blad: A Brakuje: C#  Zbedne: D\n",
         "Błąd: A   Brakuje: C#  Zbędne: D"},
        {"a wrong chord changed and let go of: one miss, explained as last held",
         a_major,
         NoteInput::MidiKeyboard,
         {{0, "+57 +62 +64"}, {300, "-62"}, {400, "+66"}, {700, "-57"}, {800, "-64 -66"}},
         "Blad: A Brakuje: C#  Zbedne: F#\n",
         "Błąd: A   Brakuje: C#  Zbędne: F#"},
        {"with any inversion right, the bass is never a fault",
         c_major,
         NoteInput::MidiKeyboard,
         {{0, "+48 +52 +55"},
          {300, "-48 -52 -55"},
          {600, "+53 +57 +60"},
          {900, "-53 -57 -60"},
          {1200, "+47 +50 +53 +55"},
          {1500, "-47 -50 -53 -55"}},
         "DOBRZE: C 0.0 s\nDOBRZE: F 0.6 s\nBlad: G Zbedne: F\nProwadzenie glosow: 13 (najmniej "
         "3)\n",
         "Błąd: G   Zbędne: F"},
        {"the laptop rule: keys held on from the chord before are no answer",
         c_major,
         NoteInput::ComputerKeyboard,
         {{0, "+48 +52 +55 +60"},
          {500, "-48 -52 -55"},
          {800, "+53 +57"},
          {1000, "-53 -57 -60"},
          {1200, "+53"},
          {1210, "+57"},
          {1220, "-57"},
          {1230, "+60"},
          {1240, "-60"},
          {1500, "-53"}},
         "DOBRZE: C 0.0 s\nDOBRZE: F 1.2 s\nProwadzenie glosow: 8 (najmniej 3)\n",
         "DOBRZE! F 1.2 s"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_settings((dir.path() / "practice.json").string(), c.settings);
        PracticeMode mode((dir.path() / "practice.json").string(),
                          (dir.path() / "progress.db").string(), [this] { return now_; }, 11);
        mode.enter({});
        const std::string printed = perform(mode, now_, c.touches, c.input);
        EXPECT_EQ(verdicts(printed), c.printed) << c.what << ":\n" << printed;
        const DrawList frame = mode.render(60);
        EXPECT_TRUE(showsText(frame, c.shown)) << c.what;
        // Nothing said against the keys: every key is up, so nothing is named as played.
        EXPECT_FALSE(showsText(frame, "Grasz:")) << c.what;
        now_ += 10'000;
    }
}

TEST_F(PracticeModeTest, TheRemarkOnAHeldChordFollowsTheKeysLetGoOf) {
    write_settings(settingsPath(), R"({"drill": "progresje", "key": "A-dur",
        "progressions": ["I-IV-V-I"]})");
    auto mode = make();
    enter(*mode);
    perform(*mode, now_, {{0, "+57 +62 +64"}}, NoteInput::MidiKeyboard);
    EXPECT_TRUE(showsText(mode->render(60), "Zbędne: D"));
    EXPECT_TRUE(showsText(mode->render(60), "Grasz:"));
    // D let go of: A and E are held, and nothing says D is.
    perform(*mode, now_, {{0, "-62"}}, NoteInput::MidiKeyboard);
    EXPECT_FALSE(showsText(mode->render(60), "Zbędne"));
    EXPECT_FALSE(showsText(mode->render(60), "DOBRZE"));
    const std::string printed = perform(*mode, now_, {{0, "+61"}}, NoteInput::MidiKeyboard);
    EXPECT_EQ(verdicts(printed), "DOBRZE: A 0.6 s\nBlad: A Brakuje: C#  Zbedne: D\n");
    EXPECT_EQ(console_of(printed, "ZAGRAJ"), "ZAGRAJ: D (IV, A-dur)\n");
    // A, C# and E still held: the next chord builds on them.
    EXPECT_TRUE(showsText(mode->render(60), "Grasz: A"));
}

TEST_F(PracticeModeTest, SettlingIsJudgedOnTheNotesOwnTimes) {
    write_settings(settingsPath(), R"({"drill": "progresje", "key": "C-dur",
        "progressions": ["I-IV-V-I"]})");
    struct Case {
        std::int64_t late_ms; // the extra note's time after the chord's last note
        bool right;
    };
    for (const Case& c : {Case{45, true}, Case{60, true}, Case{39, false}, Case{20, false}}) {
        auto mode = make();
        enter(*mode);
        // One frame reads all four notes, each with its own age: C E G 10 ms apart, then C#.
        const std::int64_t last = 20;
        now_ += last + c.late_ms + 5;
        auto console = std::make_unique<ConsoleCapture>();
        mode->noteOn(48, NoteInput::MidiKeyboard, last + c.late_ms + 5);
        mode->noteOn(52, NoteInput::MidiKeyboard, last + c.late_ms - 5);
        mode->noteOn(55, NoteInput::MidiKeyboard, c.late_ms + 5);
        mode->noteOn(61, NoteInput::MidiKeyboard, 5);
        now_ += SETTLE_MS;
        tick(*mode);
        const std::string printed = console->out();
        EXPECT_EQ(console_of(printed, "DOBRZE") != "", c.right) << c.late_ms << ":\n" << printed;
        EXPECT_EQ(console_of(printed, "Blad") != "" || showsText(mode->render(60), "Zbędne: C#"),
                  !c.right)
            << c.late_ms << ":\n"
            << printed;
        now_ += 10'000;
        mode->leave();
    }
}

TEST_F(PracticeModeTest, AMissedChordComesBackMarkedAsARepeat) {
    auto mode = make();
    enter(*mode);
    const PracticeItem missed = *mode->target();
    std::set<int> wrong = rightChord(*mode);
    wrong.insert(*wrong.rbegin() + 1);
    play(*mode, wrong);
    now_ += 3000;
    play(*mode, rightChord(*mode));
    for (int other = 0; other < REPEAT_AFTER_TARGETS; ++other) {
        EXPECT_NE(*mode->target(), missed);
        EXPECT_FALSE(showsText(mode->render(60), "Powtórka"));
        now_ += 1000;
        play(*mode, rightChord(*mode));
    }
    EXPECT_EQ(*mode->target(), missed);
    EXPECT_TRUE(showsText(mode->render(60), "Powtórka"));
}

TEST_F(PracticeModeTest, HearingTheTargetPlaysItsHintVoicingAndIsNoAnswer) {
    auto mode = make();
    enter(*mode);
    EXPECT_FALSE(mode->hearTarget(60)) << "nothing to play through";
    std::vector<std::pair<std::set<int>, bool>> played;
    mode->setSound([&](const std::set<int>& notes, bool on) { played.emplace_back(notes, on); });
    auto console = std::make_unique<ConsoleCapture>();
    ASSERT_TRUE(mode->hearTarget(48));
    const std::set<int> voicing = practice_hint_notes(*mode->target(), 48);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], std::make_pair(voicing, true));
    now_ += 1000;
    tick(*mode);
    EXPECT_EQ(played.size(), 1u);
    now_ += 1000;
    tick(*mode);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1], std::make_pair(voicing, false));
    EXPECT_EQ(console->out(), "");
    EXPECT_EQ(mode->counts(), AnswerCounts{});
    // Leaving the mode while it sounds stops it; other screens have nothing to play.
    ASSERT_TRUE(mode->hearTarget(60));
    mode->handleKey(Key::Tab);
    EXPECT_FALSE(mode->hearTarget(60));
    mode->leave();
    ASSERT_EQ(played.size(), 4u);
    EXPECT_FALSE(played[3].second);
}

TEST_F(PracticeModeTest, ASessionEndsWithASummaryAndTheLearnerGoesOn) {
    write_settings(settingsPath(), R"({"session_goal": 3})");
    auto mode = make();
    enter(*mode);
    EXPECT_TRUE(showsText(mode->render(60), "Sesja: 0 z 3"));
    now_ += 2000;
    play(*mode, rightChord(*mode));
    EXPECT_TRUE(showsText(mode->render(60), "Sesja: 1 z 3"));
    const std::string slow = symbol(*mode);
    std::set<int> wrong = rightChord(*mode);
    wrong.insert(*wrong.rbegin() + 1);
    play(*mode, wrong);
    now_ += 6000;
    play(*mode, rightChord(*mode));
    now_ += 1000;
    const std::string printed = play(*mode, rightChord(*mode));
    EXPECT_EQ(console_of(printed, "Koniec"),
              "Koniec sesji: 3 odpowiedzi, dobrze 2, z bledem 1, mediana 2.0 s\n");
    DrawList frame = mode->render(60);
    EXPECT_TRUE(
        showsText(frame, "Koniec sesji: 3 odpowiedzi, dobrze 2, z błędem 1, mediana 2.0 s"));
    EXPECT_TRUE(showsText(frame, "Najwolniej: " + slow + " 6.0 s, "));
    EXPECT_TRUE(showsText(frame, "Sesja: 0 z 3"));
    // Going on: the next answer starts the next session and the summary gives way.
    now_ += 1000;
    play(*mode, rightChord(*mode));
    frame = mode->render(60);
    EXPECT_TRUE(showsText(frame, "Sesja: 1 z 3"));
    EXPECT_FALSE(showsText(frame, "Koniec sesji"));
}

TEST_F(PracticeModeTest, TheSummaryNamesEachChordOnceAndOffersTheMissedOnes) {
    write_settings(settingsPath(), R"({"session_goal": 4})");
    auto mode = make();
    enter(*mode);
    // Missed, then right after 6 s: green, and said to come after a miss.
    const PracticeItem missed = *mode->target();
    const std::string slow = symbol(*mode);
    std::set<int> wrong = rightChord(*mode);
    wrong.insert(*wrong.rbegin() + 1);
    play(*mode, wrong);
    now_ += 6000;
    play(*mode, rightChord(*mode));
    EXPECT_TRUE(shows(mode->render(60), "DOBRZE! " + slow + " 6.0 s   po błędzie", GREEN));
    // Two others, then the missed one comes back and is answered quickly.
    std::vector<std::string> answered{slow};
    for (int i = 0; i < 3; ++i) {
        answered.push_back(symbol(*mode));
        now_ += 1000 + 500 * i;
        play(*mode, rightChord(*mode));
    }
    ASSERT_EQ(answered.back(), slow) << "the miss comes back after two targets";
    EXPECT_TRUE(shows(mode->render(60), "DOBRZE! " + slow + " 2.0 s", GREEN));
    const DrawList frame = mode->render(60);
    EXPECT_TRUE(showsText(frame, "Najwolniej: " + slow + " 6.0 s, " + answered[2] + " 1.5 s, " +
                                     answered[1] +
                                     " 1.0 s   Z błędem (Enter: ćwicz je teraz): " + slow));
    // Enter drills the missed chord at once.
    ASSERT_NE(*mode->target(), missed);
    auto console = std::make_unique<ConsoleCapture>();
    EXPECT_TRUE(mode->handleKey(Key::Return));
    EXPECT_EQ(console->out(), "[Cwiczenia] ZAGRAJ: " + slow + "\n");
    EXPECT_EQ(*mode->target(), missed);
    EXPECT_FALSE(showsText(mode->render(60), "Koniec sesji"));
    EXPECT_FALSE(mode->handleKey(Key::Return)) << "only once, from the summary";
}

TEST_F(PracticeModeTest, TheLastVerdictStaysBesideTheNextTarget) {
    auto mode = make();
    enter(*mode);
    const std::string first = symbol(*mode);
    now_ += 2400;
    play(*mode, rightChord(*mode)); // a quick tap: every key up at once
    ASSERT_NE(symbol(*mode), first);
    DrawList frame = mode->render(60);
    EXPECT_TRUE(shows(frame, "DOBRZE! " + first + " 2.4 s", GREEN));
    EXPECT_TRUE(showsText(frame, "ZAGRAJ: " + symbol(*mode)));
    now_ += 60'000;
    EXPECT_TRUE(shows(mode->render(60), "DOBRZE! " + first + " 2.4 s", GREEN)) << "until the next";
    // A wrong chord soon after a right one: both readable, the earlier one for its 1.5 s.
    const std::string second = symbol(*mode);
    std::set<int> wrong = rightChord(*mode);
    wrong.insert(*wrong.rbegin() + 1);
    play(*mode, wrong);
    now_ += 500;
    play(*mode, rightChord(*mode));
    frame = mode->render(60);
    EXPECT_TRUE(showsText(frame, "DOBRZE! " + second));
    EXPECT_TRUE(showsText(frame, "Wcześniej: Błąd: " + second + "   "));
    now_ += 1500;
    EXPECT_FALSE(showsText(mode->render(60), "Wcześniej:"));
}

TEST_F(PracticeModeTest, StartingAgainKeepsTheOldHistoryAsideWithItsDate) {
    auto mode = make();
    enter(*mode);
    for (int i = 0; i < 2; ++i) {
        now_ += 1000;
        play(*mode, rightChord(*mode));
    }
    mode->handleKey(Key::Tab);
    // Up from the first line reaches the last, the fresh start; a key other than Return cancels.
    mode->handleKey(Key::Up);
    mode->handleKey(Key::Return);
    EXPECT_TRUE(showsText(mode->render(60), "Na pewno? Enter: tak"));
    mode->handleKey(Key::Left);
    EXPECT_TRUE(showsText(mode->render(60), "Zacznij od nowa"));
    EXPECT_EQ(fs::directory_iterator(dir_.path())->path().filename().string().find("historia"),
              std::string::npos);
    mode->handleKey(Key::Return);
    auto console = std::make_unique<ConsoleCapture>();
    mode->handleKey(Key::Return);
    // The file is moved on the history's writer thread, and the console says so in a frame.
    settle(*mode);
    const std::string aside = dbPath() + ".historia-20261218T101532Z";
    EXPECT_EQ(console->out(), "[Cwiczenia] Nowy start; poprzednia historia: " + aside + "\n");
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(ProgressDb(aside, now_).attempts().size(), 2u);
    mode->handleKey(Key::Tab);
    mode->handleKey(Key::Tab);
    const DrawList frame = mode->render(60);
    EXPECT_TRUE(showsText(frame, "Odpowiedzi: 0  Dobrze: 0  Seria: 0"));
    EXPECT_TRUE(showsText(frame, "Poprzednia historia: " + aside));
    now_ += 1000;
    play(*mode, rightChord(*mode));
    settle(*mode);
    EXPECT_EQ(ProgressDb(dbPath(), now_).attempts().size(), 1u);
    EXPECT_EQ(ProgressDb(aside, now_).attempts().size(), 2u);
}

TEST_F(PracticeModeTest, IgnoredSettingsAreSaidOnTheDrillScreen) {
    write_settings(settingsPath(), R"({"types": ["M7", "dom7"], "inversions": "yes"})");
    auto mode = make();
    enter(*mode);
    EXPECT_EQ(mode->settings().types, std::vector<std::string>{"maj7"});
    const DrawList frame = mode->render(60);
    EXPECT_TRUE(showsText(frame, "practice.json, pominięto (1 z 2): nieznany typ akordu \"dom7\""));
    now_ += SETTINGS_PROBLEM_SHOWN_MS;
    EXPECT_TRUE(
        showsText(mode->render(60),
                  "practice.json, pominięto (2 z 2): \"inversions\" nie jest true ani false"));
    now_ += 1000;
    play(*mode, rightChord(*mode));
    EXPECT_FALSE(showsText(mode->render(60), "pominięto"));
}

// Eleven problems: each is shown in turn on the drill screen, none cut off, and each is said
// once on the console although the settings are read at start and the mode opened later.
TEST_F(PracticeModeTest, EveryProblemOfTheSettingsIsShownInTurnAndSaidOnce) {
    write_settings(settingsPath(), R"({"sesion_goal": 5, "types": ["dom7"], "roots": "Q",
        "inversions": 1, "drill": "skale", "key": "X-dur", "progressions": [7],
        "cycle": "tak", "note_names": 5, "ask": ["wech"], "tempo": 7})");
    auto mode = make();
    std::string err;
    {
        ConsoleCapture console;
        mode->loadSettings(); // at start, for the staff's key
        now_ += 60'000;       // the mode opened a minute later
        mode->enter({});
        err = console.err();
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 11) << err;
    std::set<std::string> shown;
    for (int page = 0; page < 11; ++page) {
        const std::string head =
            "practice.json, pominięto (" + std::to_string(page + 1) + " z 11): ";
        const DrawList frame = mode->render(60);
        const auto line = std::find_if(frame.begin(), frame.end(), [&](const DrawCommand& c) {
            return c.text.rfind(head, 0) == 0;
        });
        ASSERT_NE(line, frame.end()) << page;
        const std::string problem = line->text.substr(head.size());
        shown.insert(problem);
        now_ += SETTINGS_PROBLEM_SHOWN_MS;
    }
    EXPECT_EQ(shown.size(), 11u);
    EXPECT_TRUE(shown.count("nieznany klucz \"sesion_goal\" (może \"session_goal\"?)"));
    EXPECT_TRUE(showsText(mode->render(60), "practice.json, pominięto (1 z 11): "));
}

TEST_F(PracticeModeTest, TheDrillShowsTheComputerKeysOctaveAndEachDrillItsOwnSettings) {
    auto mode = make();
    enter(*mode);
    EXPECT_TRUE(showsText(mode->render(48),
                          "Klawiatura komputera: " + get_note_name(48) + "–" + get_note_name(71)));
    EXPECT_TRUE(showsText(mode->render(60), "Klawiatura komputera: " + get_note_name(60) + "–"));
    mode->handleKey(Key::Tab);
    DrawList screen = mode->render(60);
    for (const char* line : {"Typ akordu", "Podstawy", "Przewroty", "Akordów w zestawie"})
        EXPECT_TRUE(showsText(screen, line)) << line;
    for (const char* line : {"Tonacja", "Progresja", "Cykl"})
        EXPECT_FALSE(showsText(screen, line)) << line;
    // Down three times reaches the drill; the progression drill shows its own lines.
    for (Key key : {Key::Down, Key::Down, Key::Down, Key::Right})
        mode->handleKey(key);
    screen = mode->render(60);
    for (const char* line : {"Tonacja", "Progresja", "Cykl", "Ćwiczone progresje"})
        EXPECT_TRUE(showsText(screen, line)) << line;
    for (const char* line : {"Typ akordu", "Podstawy", "Przewroty", "Akordów w zestawie"})
        EXPECT_FALSE(showsText(screen, line)) << line;
}

namespace {

struct Box {
    float x0, y0, x1, y1;
    std::string text;
};

// Every text of the frame inside the text area (x 20..1150, y 45..222), none over another or
// over `keep_clear`.
void expect_laid_out(const DrawList& frame, const Box& keep_clear, const std::string& what) {
    const auto overlap = [](const Box& a, const Box& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    std::vector<Box> boxes;
    for (const DrawCommand& c : frame)
        if (c.kind == DrawCommand::Kind::Text)
            boxes.push_back({c.x, c.y, c.x + text_width(c.text, c.font),
                             c.y + FONT_HEIGHT[static_cast<int>(c.font)], c.text});
    ASSERT_GT(boxes.size(), 3u) << what;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        EXPECT_GE(a.x0, 20) << what << ": " << a.text;
        EXPECT_LE(a.x1, 1150) << what << ": " << a.text;
        EXPECT_GE(a.y0, 45) << what << ": " << a.text;
        EXPECT_LE(a.y1, 222) << what << ": " << a.text;
        EXPECT_FALSE(overlap(a, keep_clear)) << what << ": " << a.text;
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(overlap(a, boxes[j])) << what << ": " << a.text << " | " << boxes[j].text;
    }
}

} // namespace

// The statistics screens with the longest texts they can show: every text inside the text area,
// none over another or over the chart.
TEST_F(PracticeModeTest, StatisticsTextsNeitherOverlapNorLeaveTheScreen) {
    {
        ProgressDb db(dbPath(), now_);
        int n = 0;
        for (std::size_t t = 0; t < PRACTICE_CHORD_TYPES.size(); ++t)
            for (int root : {1, 3, 6, 8, 10}) {
                const PracticeItem it{root, static_cast<int>(t), 1};
                AttemptRecord row;
                row.at = utc_iso8601(now_ - (n % 30) * 24 * 3600'000LL);
                row.item = practice_item_id(it);
                row.target = practice_symbol(it, {std::nullopt, NoteNaming::Polish}) + "/Fisis";
                row.correct = n % 3 == 0;
                row.seconds = 99999.9;
                db.recordAnswer(row, ItemSchedule{}, now_);
                ++n;
            }
        for (const Progression& progression : PROGRESSIONS)
            for (const char* key : {"fis-moll", "cis-moll", "Des-dur", "Fis-dur"})
                for (int step = 1; step <= 4; ++step) {
                    AttemptRecord row;
                    row.at = utc_iso8601(now_);
                    row.kind = "progresja";
                    row.item = std::string(progression.name) + ":" + std::to_string(step);
                    row.target = "Fis";
                    row.correct = step != 2;
                    row.seconds = 99999.9;
                    row.numeral = "V";
                    row.key_name = key;
                    db.recordAnswer(row, now_);
                }
    }
    for (const char* drill : {"akordy", "progresje"}) {
        write_settings(settingsPath(), std::string(R"({"drill": ")") + drill + "\"}");
        auto mode = make();
        enter(*mode);
        mode->handleKey(Key::Tab);
        mode->handleKey(Key::Tab);
        ASSERT_EQ(mode->screen(), PracticeMode::Screen::Statistics);
        settle(*mode);
        expect_laid_out(mode->render(60), {650, 72, 1140, 200, "the chart"}, drill);
        // The long times are there, not lost to the layout.
        EXPECT_TRUE(showsText(mode->render(60), "99999.9 s")) << drill;
        mode->leave();
    }
}

// The drill screen with everything it can show at once: a repeat, a wrong chord held, the
// verdict before it, the hint, the counts, a session's summary, ignored settings.
TEST_F(PracticeModeTest, DrillScreenTextsNeitherOverlapNorLeaveTheScreen) {
    write_settings(settingsPath(), R"({"types": ["mmaj7"], "inversions": true, "session_goal": 2,
        "note_names": "polskie", "cycle": "tak", "key": 5, "drill": "skale", "roots": "Q",
        "progressions": ["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"]})");
    auto mode = make();
    enter(*mode);
    const Box none{0, 0, 0, 0, ""};
    expect_laid_out(mode->render(60), none, "ignored settings");
    const auto hold_wrong = [&] {
        std::set<int> wrong = rightChord(*mode, 36);
        for (int extra = 1; extra <= 4; ++extra)
            wrong.insert(*wrong.rbegin() + extra);
        for (int note : wrong)
            mode->noteOn(note);
        now_ += SETTLE_MS;
        tick(*mode);
        return wrong;
    };
    const auto release = [&](const std::set<int>& notes) {
        auto console = std::make_unique<ConsoleCapture>();
        for (int note : notes)
            mode->noteOff(note);
    };
    release(hold_wrong());
    now_ += 100;
    play(*mode, rightChord(*mode));
    now_ += 100;
    const std::set<int> held = hold_wrong();
    expect_laid_out(mode->render(60), none, "a wrong chord held after a verdict");
    release(held);
    now_ += 100;
    play(*mode, rightChord(*mode));
    expect_laid_out(mode->render(60), none, "a session's summary");
    now_ += HINT_AFTER_MS;
    tick(*mode);
    expect_laid_out(mode->render(60), none, "the hint");
}

TEST_F(PracticeModeTest, SettingsScreenTextsNeitherOverlapNorLeaveTheScreen) {
    std::string all_types;
    for (const PracticeChordType& type : PRACTICE_CHORD_TYPES)
        all_types += std::string(all_types.empty() ? "" : ", ") + "\"" + type.suffix + "\"";
    write_settings(settingsPath(),
                   R"({"types": [)" + all_types + R"(], "session_goal": 1000, "key": "fis-moll"})");
    auto mode = make();
    enter(*mode);
    mode->handleKey(Key::Tab);
    const Box none{0, 0, 0, 0, ""};
    expect_laid_out(mode->render(60), none, "chord drill");
    mode->handleKey(Key::Up);
    mode->handleKey(Key::Return);
    EXPECT_TRUE(showsText(mode->render(60), "Na pewno?"));
    expect_laid_out(mode->render(60), none, "the question");
    mode->handleKey(Key::Down);
    // Up from the first line: the fresh start, the voicing, the session, the ways of asking, the
    // note names, the drill.
    for (Key key :
         {Key::Up, Key::Up, Key::Up, Key::Up, Key::Up, Key::Up, Key::Right, Key::Down, Key::Right})
        mode->handleKey(key);
    EXPECT_EQ(mode->settings().drill, "progresje");
    expect_laid_out(mode->render(60), none, "progression drill");
}

TEST_F(PracticeModeTest, TheSettingsScreenOpensOnALineTheDrillShows) {
    write_settings(settingsPath(), R"({"drill": "progresje"})");
    auto mode = make();
    enter(*mode);
    mode->handleKey(Key::Tab);
    EXPECT_TRUE(shows(mode->render(60), "Ćwiczenie: < progresje >", GREEN));
    // Return on it changes the drill, and the chord drill's own first line takes the cursor
    // next time.
    mode->handleKey(Key::Return);
    EXPECT_EQ(mode->settings().drill, "akordy");
    mode->handleKey(Key::Tab);
    mode->handleKey(Key::Tab);
    mode->handleKey(Key::Tab);
    EXPECT_TRUE(shows(mode->render(60), "Ćwiczenie: < akordy >", GREEN));
    mode->handleKey(Key::Down);
    EXPECT_TRUE(showsText(mode->render(60), "Nazwy nut: < międzynarodowe >"));
    EXPECT_TRUE(shows(mode->render(60), "Nazwy nut: < międzynarodowe >", GREEN));
}

// With several ways of asking, targets of each way come mixed, and each chord asked a way has a
// schedule of its own: its answers are stored under the way's id.
TEST_F(PracticeModeTest, AskWaysAreInterleavedAndEachScheduledOnItsOwn) {
    write_settings(settingsPath(),
                   R"({"types": [""], "roots": "C-dur", "ask": ["nazwa", "nuty"]})");
    auto mode = make();
    enter(*mode);
    std::vector<int> ways;
    std::map<std::string, int> answered; // item id -> answers
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(mode->target());
        const PracticeItem target = *mode->target();
        ways.push_back(target.ask);
        ++answered[practice_item_id(target)];
        now_ += 1500;
        const std::string printed = play(*mode, rightChord(*mode));
        // The console names the target whatever the way.
        EXPECT_NE(
            printed.find("[Cwiczenia] DOBRZE: " +
                         practice_symbol(target, {{MusicalKey{}}, NoteNaming::International})),
            std::string::npos)
            << printed;
    }
    EXPECT_EQ(std::count(ways.begin(), ways.end(), ASK_NAME) > 0 &&
                  std::count(ways.begin(), ways.end(), ASK_NOTES) > 0,
              true);
    // Not all of one way first: the ways alternate somewhere in the first half.
    EXPECT_TRUE(std::adjacent_find(ways.begin(), ways.begin() + 6, std::not_equal_to<>()) !=
                ways.begin() + 6);
    settle(*mode);
    ProgressDb db(dbPath(), now_);
    std::map<std::string, int> stored;
    for (const AttemptRecord& row : db.attempts())
        ++stored[row.item];
    EXPECT_EQ(stored, answered);
    const auto schedules = db.schedules();
    for (const auto& [id, count] : answered) {
        ASSERT_TRUE(schedules.count(id)) << id;
        EXPECT_EQ(schedules.at(id).reviews, count) << id;
        const auto item = parse_practice_item_id(id);
        ASSERT_TRUE(item) << id;
        // The same chord asked the other way keeps its own count.
        PracticeItem other = *item;
        other.ask = item->ask == ASK_NAME ? ASK_NOTES : ASK_NAME;
        if (!answered.contains(practice_item_id(other))) {
            EXPECT_FALSE(schedules.count(practice_item_id(other))) << id;
        }
    }
}

// A target asked in notes: the staff gets its hint voicing spelled in the drill's key, its symbol
// is shown only once it is answered (a miss does not show it), and the texts leave the staff room.
TEST_F(PracticeModeTest, ATargetAskedInNotesIsWrittenOnTheStaffAndNamedOnlyOnceAnswered) {
    write_settings(settingsPath(), R"({"types": ["", "m"], "roots": "F-dur", "ask": ["nuty"]})");
    auto mode = make();
    const std::string printed = enter(*mode);
    ASSERT_TRUE(mode->target());
    const PracticeItem target = *mode->target();
    EXPECT_EQ(target.ask, ASK_NOTES);
    EXPECT_EQ(printed, "[Cwiczenia] " + mode->targetLine() + "\n");
    const auto staff = mode->staffTarget(48);
    ASSERT_TRUE(staff);
    EXPECT_EQ(staff->notes, practice_hint_notes(target, 48));
    const MusicalKey f_dur = *parse_key("F-dur");
    EXPECT_EQ(staff->key, f_dur);
    EXPECT_EQ(staff->tones, practice_chord_tones(target, f_dur));
    EXPECT_EQ(mode->staffTarget(60)->notes, practice_hint_notes(target, 60));
    const auto hidden = [&](const DrawList& frame) {
        for (const DrawCommand& c : frame)
            if (c.kind == DrawCommand::Kind::Text) {
                EXPECT_EQ(c.text.find(mode->targetLine()), std::string::npos) << c.text;
                EXPECT_LE(c.x + text_width(c.text, c.font), PRACTICE_STAFF_LEFT) << c.text;
            }
    };
    DrawList frame = mode->render(48);
    EXPECT_TRUE(shows(frame, "ZAGRAJ: akord z pięciolinii", GOLD));
    // The octave of the computer keys stays whole beside the staff.
    EXPECT_TRUE(showsText(frame, "Klawiatura: " + get_note_name(48) + "–" + get_note_name(71)));
    hidden(frame);
    // A miss: the notes missing are said, the symbol is not.
    now_ += 1000;
    std::set<int> wrong = rightChord(*mode);
    wrong.erase(std::prev(wrong.end()));
    play(*mode, wrong);
    frame = mode->render(48);
    EXPECT_TRUE(showsText(frame, "Błąd: Brakuje"));
    hidden(frame);
    now_ += HINT_AFTER_MS;
    tick(*mode);
    hidden(mode->render(48));
    // Answered: the symbol is shown, the staff stays until the next target.
    const std::set<int> chord = rightChord(*mode);
    for (int note : chord)
        mode->noteOn(note);
    now_ += SETTLE_MS;
    tick(*mode);
    frame = mode->render(48);
    EXPECT_TRUE(shows(frame, mode->targetLine(), GOLD));
    EXPECT_TRUE(mode->staffTarget(48));
    // Other screens and the name's way draw no staff.
    mode->handleKey(Key::Tab);
    EXPECT_FALSE(mode->staffTarget(48));
}

// A target asked by ear sounds in the hint voicing as it is shown, through the sound given, and
// sounds again on Space; nothing names it or lights its keys (not even after the hint's time)
// until it is answered.
TEST_F(PracticeModeTest, ATargetAskedByEarSoundsWhenShownAndShowsNothingUntilAnswered) {
    write_settings(settingsPath(), R"({"types": [""], "ask": ["sluch"]})");
    auto mode = make();
    std::vector<std::pair<std::set<int>, bool>> played;
    mode->setSound([&](const std::set<int>& notes, bool on) { played.emplace_back(notes, on); });
    mode->setKeyboardBase(48);
    const std::string printed = enter(*mode);
    ASSERT_TRUE(mode->target());
    EXPECT_EQ(mode->target()->ask, ASK_EAR);
    EXPECT_EQ(printed, "[Cwiczenia] " + mode->targetLine() + "\n");
    const std::set<int> voicing = practice_hint_notes(*mode->target(), 48);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], std::make_pair(voicing, true));
    EXPECT_EQ(mode->unlitNotes(), voicing);
    DrawList frame = mode->render(48);
    EXPECT_TRUE(shows(frame, "ZAGRAJ: akord ze słuchu (Spacja: jeszcze raz)", GOLD));
    for (const DrawCommand& c : frame)
        EXPECT_EQ(c.text.find(mode->targetLine()), std::string::npos) << c.text;
    EXPECT_FALSE(mode->staffTarget(48));
    now_ += 1500;
    tick(*mode);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1], std::make_pair(voicing, false));
    now_ += HINT_AFTER_MS;
    tick(*mode);
    EXPECT_TRUE(mode->hintNotes(48).empty());
    // Space plays it again; a key the learner holds stays lit.
    ASSERT_TRUE(mode->hearTarget(48));
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[2], std::make_pair(voicing, true));
    mode->noteOn(*voicing.begin());
    std::set<int> unlit = voicing;
    unlit.erase(unlit.begin());
    EXPECT_EQ(mode->unlitNotes(), unlit);
    for (int note : voicing)
        if (note != *voicing.begin())
            mode->noteOn(note);
    now_ += SETTLE_MS;
    tick(*mode);
    EXPECT_TRUE(shows(mode->render(48), mode->targetLine(), GOLD));
    EXPECT_TRUE(mode->unlitNotes().empty());
    // The next target sounds as soon as it is shown, and again when the drill is shown again.
    for (int note : voicing)
        mode->noteOff(note);
    ASSERT_TRUE(mode->target());
    const std::set<int> next = practice_hint_notes(*mode->target(), 48);
    EXPECT_EQ(played.back(), std::make_pair(next, true));
    mode->handleKey(Key::Tab);
    EXPECT_FALSE(played.back().second) << "stopped on leaving the drill screen";
    mode->handleKey(Key::Tab);
    mode->handleKey(Key::Tab);
    EXPECT_EQ(played.back(), std::make_pair(next, true));
}

// The settings screen's line of ways: left/right picks a way, Enter takes it in or leaves it out
// (one always stays), saved to practice.json and drilled at once.
TEST_F(PracticeModeTest, TheWaysOfAskingAreChosenOnTheSettingsScreen) {
    write_settings(settingsPath(), R"({"types": [""], "roots": "C-dur"})");
    auto mode = make();
    enter(*mode);
    mode->handleKey(Key::Tab);
    // Roots, inversions, drill, note names, then the ways.
    for (int i = 0; i < 5; ++i)
        mode->handleKey(Key::Down);
    EXPECT_TRUE(shows(mode->render(60), "Pytanie: < nazwa >  tak", GREEN));
    mode->handleKey(Key::Right);
    EXPECT_TRUE(shows(mode->render(60), "Pytanie: < nuty >  nie", GREEN));
    mode->handleKey(Key::Return);
    EXPECT_TRUE(shows(mode->render(60), "Pytanie: < nuty >  tak", GREEN));
    EXPECT_EQ(load_practice_settings(settingsPath()).ask,
              (std::vector<std::string>{"nazwa", "nuty"}));
    EXPECT_TRUE(showsText(mode->render(60), "Akordów w zestawie: 14"));
    mode->handleKey(Key::Right);
    EXPECT_TRUE(shows(mode->render(60), "Pytanie: < słuch >  nie", GREEN));
    mode->handleKey(Key::Left);
    mode->handleKey(Key::Left);
    mode->handleKey(Key::Return); // the name left out
    mode->handleKey(Key::Right);
    mode->handleKey(Key::Return); // the notes cannot go: the last way stays
    EXPECT_EQ(load_practice_settings(settingsPath()).ask, (std::vector<std::string>{"nuty"}));
    EXPECT_EQ(mode->settings().ask, (std::vector<std::string>{"nuty"}));
    // Back on the drill every target is asked in notes.
    mode->handleKey(Key::Tab);
    mode->handleKey(Key::Tab);
    ASSERT_TRUE(mode->target());
    EXPECT_EQ(mode->target()->ask, ASK_NOTES);
    EXPECT_TRUE(mode->staffTarget(60));
}

// Voice leading on: any inversion is right, and each change after the first says how far the
// voices moved beside the least they could have; in tempo each change is placed against its
// bar's first beat, the count-in bar first.
TEST_F(PracticeModeTest, ProgressionChangesGradedForVoiceLeadingAndTempo) {
    write_settings(settingsPath(), R"({"drill": "progresje", "key": "C-dur",
        "progressions": ["I-IV-V-I"], "voice_leading": true, "tempo": 60})");
    auto mode = make();
    Metronome metronome;
    mode->setMetronome(&metronome);
    EXPECT_EQ(enter(*mode), "[Cwiczenia] ZAGRAJ: C (I, C-dur)\n");
    EXPECT_EQ(mode->tempoGrid().bpm, 60);
    EXPECT_EQ(mode->tempoGrid().start_ms, T0);
    // The metronome was started; once the audio thread has taken it up 1.5 s of frames ago, the
    // beats are counted from there.
    std::array<float, 2 * 512> block{};
    metronome.render(0, 48000, block.data(), 512);
    EXPECT_EQ(metronome.startFrame(), 0);
    metronome.render(72000, 48000, block.data(), 512);
    now_ = T0 + 1600;
    tick(*mode);
    EXPECT_EQ(mode->tempoGrid().start_ms, T0 + 100);
    const std::int64_t start = T0 + 100;

    // The first chord in the bar after the count-in, 35 ms late.
    now_ = start + 4035;
    EXPECT_EQ(play(*mode, {60, 64, 67}), "[Cwiczenia] DOBRZE: C 4.1 s\n"
                                         "[Cwiczenia] Rytm: +35 ms\n"
                                         "[Cwiczenia] ZAGRAJ: F (IV, C-dur)\n");
    // C-F-A over C: the second inversion, right; C stays, E to F, G to A.
    now_ = start + 7980;
    EXPECT_EQ(play(*mode, {60, 65, 69}), "[Cwiczenia] DOBRZE: F 3.9 s\n"
                                         "[Cwiczenia] Prowadzenie glosow: 3 (najmniej 3)\n"
                                         "[Cwiczenia] Rytm: -20 ms\n"
                                         "[Cwiczenia] ZAGRAJ: G (V, C-dur)\n");
    EXPECT_TRUE(showsText(mode->render(60), "Prowadzenie głosów: 3 (najmniej 3)   Rytm: -20 ms"));
    // G in root position far below: a long way, and more than half a beat late.
    now_ = start + 12600;
    EXPECT_EQ(play(*mode, {43, 47, 50}), "[Cwiczenia] DOBRZE: G 4.6 s\n"
                                         "[Cwiczenia] Prowadzenie glosow: 54 (najmniej 6)\n"
                                         "[Cwiczenia] Rytm: +600 ms\n"
                                         "[Cwiczenia] ZAGRAJ: C (I, C-dur)\n");
    EXPECT_TRUE(showsText(mode->render(60),
                          "Prowadzenie głosów: 54 (najmniej 6)   Rytm: +600 ms (poza czasem)"));
    expect_laid_out(mode->render(60), {0, 0, 0, 0, ""}, "a change graded");
    // A wrong chord is still wrong with any inversion allowed.
    EXPECT_EQ(play(*mode, {48, 52, 56}), "[Cwiczenia] Blad: C Brakuje: G  Zbedne: G#\n");

    settle(*mode);
    ProgressDb db(dbPath(), now_);
    const auto rows = db.attempts("progresja");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].voice_distance, std::nullopt);
    EXPECT_EQ(rows[0].offset_ms, 35);
    EXPECT_EQ(rows[1].voice_distance, 3);
    EXPECT_EQ(rows[1].voice_least, 3);
    EXPECT_EQ(rows[1].offset_ms, -20);
    EXPECT_EQ(rows[2].voice_distance, 54);
    EXPECT_EQ(rows[2].voice_least, 6);
    EXPECT_EQ(rows[2].offset_ms, 600);
    for (const AttemptRecord& row : rows)
        EXPECT_EQ(row.tempo_bpm, 60);

    // The statistics: one change of two at the least, the median offset of the three changes.
    ASSERT_TRUE(mode->handleKey(Key::Tab));
    ASSERT_TRUE(mode->handleKey(Key::Tab));
    settle(*mode);
    EXPECT_TRUE(
        showsText(mode->render(60), "I-IV-V-I: 4.3 s, 100%  najmniej: 50%  60/min: +35 ms"));

    // Leaving the mode stops the click.
    mode->leave();
    metronome.render(100000, 48000, block.data(), 512);
    EXPECT_EQ(metronome.startFrame(), -1);
}

TEST_F(PracticeModeTest, VoiceLeadingAndTempoOnTheSettingsScreen) {
    write_settings(settingsPath(), R"({"drill": "progresje", "tempo": 65})");
    auto mode = make();
    enter(*mode);
    mode->handleKey(Key::Tab);
    // From the drill line down past key, progression, cycle and names.
    for (int i = 0; i < 5; ++i)
        mode->handleKey(Key::Down);
    mode->handleKey(Key::Return);
    EXPECT_TRUE(shows(mode->render(60), "Prowadzenie głosów: tak", GREEN));
    EXPECT_TRUE(load_practice_settings(settingsPath()).voice_leading);
    mode->handleKey(Key::Down);
    // A tempo between two choices goes to the nearer one either way; 0 is below the slowest.
    struct Step {
        Key key;
        int tempo;
    };
    for (const Step& step :
         {Step{Key::Right, 70}, Step{Key::Left, 60}, Step{Key::Left, 50}, Step{Key::Left, 40},
          Step{Key::Left, 0}, Step{Key::Left, 240}, Step{Key::Right, 0}})
        EXPECT_EQ((mode->handleKey(step.key), mode->settings().tempo), step.tempo);
    EXPECT_TRUE(shows(mode->render(60), "Tempo: < bez tempa >", GREEN));
    mode->handleKey(Key::Left);
    mode->handleKey(Key::Left);
    EXPECT_TRUE(shows(mode->render(60), "Tempo: < 200 na minutę >", GREEN));
    EXPECT_EQ(load_practice_settings(settingsPath()).tempo, 200);
    const Box none{0, 0, 0, 0, ""};
    expect_laid_out(mode->render(60), none, "voice leading and tempo");
}

namespace {

// A progression played through as a step of a drill: the one shown, and how it is played.
struct FluencyStep {
    const char* shown;    // "I-IV-V-I, C-dur"
    const char* comeback; // why it comes back, as the console says; "" when it comes in turn
    int last;             // its last change: the change time in ms, or in tempo its offset
    bool miss = false;    // a stray note before its second chord
};

class ProgressionFluencyTest : public PracticeModeTest {
protected:
    // A drill of its own folder, so each has a fresh history.
    std::unique_ptr<PracticeMode> makeIn(const std::string& folder, const std::string& settings) {
        const fs::path path = dir_.path() / folder;
        fs::create_directories(path);
        write_settings((path / "practice.json").string(), settings);
        return std::make_unique<PracticeMode>((path / "practice.json").string(),
                                              (path / "progress.db").string(),
                                              [this] { return now_; }, 11);
    }

    // Plays each step's progression through. Without tempo each chord comes 1 s after the one
    // before, the last `last` ms after it; in tempo (beats from T0) each chord lands on its bar's
    // first beat, the last `last` ms off it. `printed` is what came before the first step.
    void drill(PracticeMode& mode, const std::vector<FluencyStep>& steps, std::string printed,
               const std::string& what) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const FluencyStep& step = steps[i];
            const std::string where = what + ", step " + std::to_string(i + 1);
            ASSERT_TRUE(mode.progression()) << where;
            EXPECT_EQ(std::string(mode.progression()->name) + ", " +
                          key_name(*mode.progressionKey()),
                      step.shown)
                << where;
            const std::string reason(step.comeback);
            EXPECT_EQ(console_of(printed, "Powtorka"),
                      reason.empty()
                          ? ""
                          : "Powtorka: " + std::string(step.shown) + " (" + reason + ")\n")
                << where;
            EXPECT_EQ(showsText(mode.render(60), "Powtórka ("), !reason.empty()) << where;
            if (!reason.empty())
                expect_laid_out(mode.render(60), Box{0, 0, 0, 0, ""}, where);
            const std::size_t chords = mode.progression()->degrees.size();
            for (std::size_t chord = 0; chord < chords; ++chord) {
                const bool last = chord + 1 == chords;
                if (chord == 1 && step.miss)
                    play(mode, {30});
                if (mode.tempoGrid().bpm > 0)
                    now_ = T0 + 4000 * (COUNT_IN_BARS + bars_++) + (last ? step.last : 0);
                else
                    now_ += last ? step.last : 1000;
                printed = play(mode, rightChord(mode));
                ASSERT_NE(printed.find("DOBRZE"), std::string::npos) << where << printed;
            }
        }
    }

    std::int64_t bars_ = 0; // chords played in tempo so far
};

const char* const THREE = R"({"drill": "progresje", "key": "C-dur",
    "progressions": ["I-IV-V-I", "I-V-vi-IV", "I-vi-IV-V"]})";

} // namespace

// After a progression in turn, the slowest one waiting comes back, marked, before the drill goes
// on from where it was; one played fluently leaves the queue, and all fluent keeps the order.
TEST_F(ProgressionFluencyTest, TheSlowestProgressionComesBackBeforeTheNextInTurn) {
    struct Drill {
        const char* what;
        const char* settings;
        std::vector<FluencyStep> steps;
        std::set<std::string> ids; // schedules at the end
    };
    const char* const slow_a = "najwolniejsza zmiana: 3.0 s";
    const std::vector<Drill> drills = {
        {"slow ones come back, the slowest first",
         THREE,
         {{"I-IV-V-I, C-dur", "", 3000},
          {"I-IV-V-I, C-dur", slow_a, 3000}, // still slow: it waits on
          {"I-V-vi-IV, C-dur", "", 5000},
          {"I-V-vi-IV, C-dur", "najwolniejsza zmiana: 5.0 s", 1000}, // 5 s before 3 s
          {"I-vi-IV-V, C-dur", "", 1000},
          {"I-IV-V-I, C-dur", slow_a, 1000}, // now fluent: it leaves
          {"I-IV-V-I, C-dur", "", 1000},     // in turn after the third
          {"I-V-vi-IV, C-dur", "", 1000}},
         {"I-IV-V-I@C-dur", "I-V-vi-IV@C-dur", "I-vi-IV-V@C-dur"}},
        {"all fluent: in turn",
         THREE,
         {{"I-IV-V-I, C-dur", "", 1990},
          {"I-V-vi-IV, C-dur", "", 1000},
          {"I-vi-IV-V, C-dur", "", 500},
          {"I-IV-V-I, C-dur", "", 1000}},
         {"I-IV-V-I@C-dur", "I-V-vi-IV@C-dur", "I-vi-IV-V@C-dur"}},
        {"quick with a miss",
         THREE,
         {{"I-IV-V-I, C-dur", "", 1000, true},
          {"I-IV-V-I, C-dur", "z bledem", 1000},
          {"I-V-vi-IV, C-dur", "", 1000}},
         {"I-IV-V-I@C-dur", "I-V-vi-IV@C-dur"}},
        {"round the circle: the key comes back too",
         R"({"drill": "progresje", "key": "C-dur", "cycle": true, "progressions": ["ii-V-I"]})",
         {{"ii-V-I, C-dur", "", 2500},
          {"ii-V-I, C-dur", "najwolniejsza zmiana: 2.5 s", 2500},
          {"ii-V-I, G-dur", "", 1000},
          {"ii-V-I, C-dur", "najwolniejsza zmiana: 2.5 s", 1000},
          {"ii-V-I, D-dur", "", 1000}},
         {"ii-V-I@C-dur", "ii-V-I@G-dur", "ii-V-I@D-dur"}},
        // Four seconds a change at 60 a minute: graded by the beat, not the time.
        {"in tempo by the offset",
         R"({"drill": "progresje", "key": "C-dur", "tempo": 60,
             "progressions": ["I-IV-V-I", "ii-V-I"]})",
         {{"I-IV-V-I, C-dur", "", 0},
          {"ii-V-I, C-dur", "", 250},
          {"I-IV-V-I, C-dur", "", -300},
          {"I-IV-V-I, C-dur", "najdalej od taktu: 300 ms", -250},
          {"ii-V-I, C-dur", "", 0},
          {"I-IV-V-I, C-dur", "", 0}},
         {"I-IV-V-I@C-dur@60", "ii-V-I@C-dur@60"}},
    };
    for (std::size_t i = 0; i < drills.size(); ++i) {
        const Drill& d = drills[i];
        now_ = T0;
        bars_ = 0;
        auto mode = makeIn("drill" + std::to_string(i), d.settings);
        drill(*mode, d.steps, enter(*mode), d.what);
        settle(*mode);
        std::set<std::string> ids;
        for (const auto& [id, schedule] :
             ProgressDb((dir_.path() / ("drill" + std::to_string(i)) / "progress.db").string(),
                        now_)
                 .schedules())
            ids.insert(id);
        EXPECT_EQ(ids, d.ids) << d.what;
    }
}

// The file keeps which progressions wait and how slow they were: after a restart the slowest
// comes back first.
TEST_F(ProgressionFluencyTest, WhatComesBackSurvivesARestart) {
    {
        auto mode = makeIn("restart", THREE);
        drill(*mode,
              {{"I-IV-V-I, C-dur", "", 1000},
               {"I-V-vi-IV, C-dur", "", 3000},
               {"I-V-vi-IV, C-dur", "najwolniejsza zmiana: 3.0 s", 3000},
               {"I-vi-IV-V, C-dur", "", 5000}},
              enter(*mode), "before");
        // The third comes back, and the mode closes before it is played.
        EXPECT_EQ(mode->progression()->name, std::string("I-vi-IV-V"));
        mode->leave();
        settle(*mode);
    }
    now_ += 3600'000;
    auto mode = makeIn("restart", THREE);
    drill(*mode,
          {{"I-IV-V-I, C-dur", "", 1000},
           {"I-vi-IV-V, C-dur", "najwolniejsza zmiana: 5.0 s", 1000},
           {"I-V-vi-IV, C-dur", "", 1000},
           {"I-vi-IV-V, C-dur", "", 1000}},
          enter(*mode), "after");
}

namespace {

// Each case starts with no settings and no history.
void clearFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

// What the mode played through the sound, with the clock's time.
struct Sounded {
    std::int64_t at;
    std::set<int> notes;
    bool on;
    bool operator==(const Sounded&) const = default;
};

// The chord a semitone above the target: every note wrong.
std::set<int> shifted(const PracticeItem& target, int base) {
    PracticeItem other = target;
    other.root = (other.root + 1) % 12;
    return practice_hint_notes(other, base);
}

} // namespace

// Whatever the learner holds while a target asked by ear is unanswered, the screen tells nothing
// of it: no name of what is held, no missing or extra notes, no keys of the target but the root
// a way gives. Once every key is up the miss is said and the answer and then the target sound.
TEST_F(PracticeModeTest, WhileAnEarTargetWaitsTheScreenShowsNothingOfIt) {
    struct Case {
        const char* way;
        const char* line_start; // the target line while hidden
        bool root_lit;
    };
    const Case cases[] = {
        {"sluch", "ZAGRAJ: akord ze słuchu (Spacja", false},
        {"sluch_pryma", "ZAGRAJ: akord ze słuchu, pryma ", true},
        {"sluch_jakosc", "ZAGRAJ: jaki to akord na ", true},
        {"sluch_kadencja", "ZAGRAJ: akord ze słuchu w C-dur (Spacja: kadencja i akord)", false},
    };
    // Held: the right chord but one note, the right chord with one extra, a wrong chord.
    for (const Case& c : cases) {
        for (int held_kind = 0; held_kind < 3; ++held_kind) {
            const std::string what = std::string(c.way) + " held " + std::to_string(held_kind);
            clearFolder(dir_.path());
            write_settings(settingsPath(), std::string(R"({"types": ["7", "m7"], "roots": "C-dur",
                "ask": [")") + c.way + R"("]})");
            auto mode = make();
            std::vector<Sounded> sounded;
            mode->setSound([&](const std::set<int>& notes, bool on) {
                sounded.push_back({now_, notes, on});
            });
            mode->setKeyboardBase(48);
            enter(*mode);
            ASSERT_TRUE(mode->target()) << what;
            const PracticeItem target = *mode->target();
            const std::set<int> chord = practice_hint_notes(target, 48);
            int root = 0;
            for (int note : chord)
                if ((note - target.root) % 12 == 0)
                    root = note;
            std::set<int> held = chord;
            if (held_kind == 0)
                held.erase(std::prev(held.end()));
            else if (held_kind == 1)
                held.insert(*held.rbegin() + 1);
            else
                held = shifted(target, 48);
            now_ += 200;
            tick(*mode);
            for (int note : held)
                mode->noteOn(note);
            now_ += SETTLE_MS + 5;
            tick(*mode);
            const DrawList frame = mode->render(48);
            EXPECT_TRUE(showsText(frame, c.line_start)) << what;
            for (const DrawCommand& cmd : frame) {
                for (const char* hidden : {"Grasz", "Brakuje", "Zbędne", "Bas:", "Błąd"})
                    EXPECT_EQ(cmd.text.find(hidden), std::string::npos) << what << ": " << cmd.text;
                EXPECT_EQ(cmd.text.find(mode->targetLine()), std::string::npos) << what;
            }
            EXPECT_EQ(mode->hintNotes(48), c.root_lit ? std::set<int>{root} : std::set<int>{})
                << what;
            const std::size_t before_miss = sounded.size();
            for (int note : held)
                mode->noteOff(note);
            // Judged: the miss is said, without the chord's name, and both sound.
            const DrawList judged = mode->render(48);
            EXPECT_TRUE(showsText(judged, "Błąd: ")) << what;
            EXPECT_TRUE(showsText(judged, "Brakuje") || showsText(judged, "Zbędne")) << what;
            EXPECT_FALSE(showsText(judged, mode->targetLine())) << what;
            for (int frame = 0; frame < 250; ++frame) {
                now_ += 16;
                tick(*mode);
            }
            std::vector<Sounded> after(sounded.begin() + static_cast<long>(before_miss),
                                       sounded.end());
            // Whatever sounded last (the reference, the target) stops first.
            if (!after.empty() && !after.front().on)
                after.erase(after.begin());
            ASSERT_EQ(after.size(), 4u) << what;
            const std::int64_t miss_at = after[0].at;
            EXPECT_EQ(after[0], (Sounded{miss_at, held, true})) << what;
            EXPECT_EQ(after[1], (Sounded{after[1].at, held, false})) << what;
            EXPECT_EQ(after[2], (Sounded{after[2].at, chord, true})) << what;
            EXPECT_EQ(after[3], (Sounded{after[3].at, chord, false})) << what;
            EXPECT_LT(after[1].at, after[2].at) << what << ": a rest between the two";
        }
    }
}

// Each way by ear sounds its reference first: the root, or the key's cadence (I-IV-V-I), each
// step after the one before; Space plays the same again.
TEST_F(PracticeModeTest, EarWaysSoundTheirReferenceBeforeTheTarget) {
    struct Case {
        const char* way;
        const char* roots;
        std::vector<std::set<int>> before; // the root is added per target for its ways
    };
    const Case cases[] = {
        {"sluch", "C-dur", {}},
        {"sluch_pryma", "C-dur", {}},
        {"sluch_jakosc", "C-dur", {}},
        // C-dur's cadence from the keyboard's C3: C F G C.
        {"sluch_kadencja", "C-dur", {{48, 52, 55}, {53, 57, 60}, {55, 59, 62}, {48, 52, 55}}},
        // a-moll's with the raised leading tone: Am Dm E Am.
        {"sluch_kadencja", "a-moll", {{57, 60, 64}, {50, 53, 57}, {52, 56, 59}, {57, 60, 64}}},
    };
    for (const Case& c : cases) {
        clearFolder(dir_.path());
        write_settings(settingsPath(), std::string(R"({"types": ["", "m"], "roots": ")") + c.roots +
                                           R"(", "ask": [")" + c.way + R"("]})");
        auto mode = make();
        std::vector<Sounded> sounded;
        mode->setSound([&](const std::set<int>& notes, bool on) {
            sounded.push_back({now_, notes, on});
        });
        mode->setKeyboardBase(48);
        enter(*mode);
        ASSERT_TRUE(mode->target()) << c.way;
        const PracticeItem target = *mode->target();
        const std::set<int> chord = practice_hint_notes(target, 48);
        std::vector<std::set<int>> expected = c.before;
        if (std::string(c.way) == "sluch_pryma" || std::string(c.way) == "sluch_jakosc")
            for (int note : chord)
                if ((note - target.root) % 12 == 0)
                    expected.push_back({note});
        expected.push_back(chord);
        for (int frame = 0; frame < 400; ++frame) {
            now_ += 16;
            tick(*mode);
        }
        std::vector<std::set<int>> on;
        for (std::size_t i = 0; i < sounded.size(); ++i) {
            if (!sounded[i].on)
                continue;
            on.push_back(sounded[i].notes);
            // Each sounds until the next begins or, before the target, a rest.
            ASSERT_LT(i + 1, sounded.size()) << c.way;
            EXPECT_EQ(sounded[i + 1], (Sounded{sounded[i + 1].at, sounded[i].notes, false}))
                << c.way;
        }
        EXPECT_EQ(on, expected) << c.way;
        EXPECT_EQ(sounded.rbegin()[1].notes, chord);
        EXPECT_GE(sounded.back().at - sounded.rbegin()[1].at, 1500) << c.way;
        EXPECT_LE(sounded.back().at - sounded.rbegin()[1].at, 1516) << c.way;
        sounded.clear();
        ASSERT_TRUE(mode->hearTarget(48));
        for (int frame = 0; frame < 400; ++frame) {
            now_ += 16;
            tick(*mode);
        }
        std::vector<std::set<int>> again;
        for (const Sounded& s : sounded)
            if (s.on)
                again.push_back(s.notes);
        EXPECT_EQ(again, expected) << c.way << ": Space";
    }
}

// The new ways' answers: with the root given or after a cadence the chord is played as named
// (its bass too); by its quality any voicing of that quality on the root is right, another
// quality is not.
TEST_F(PracticeModeTest, EarWaysJudgeRightAndWrongAnswers) {
    struct Case {
        const char* way;
        const char* what;
        std::set<int> (*answer)(const PracticeItem&);
        bool right;
    };
    const auto voicing = [](const PracticeItem& t) { return practice_hint_notes(t, 48); };
    const auto inverted = [](const PracticeItem& t) {
        PracticeItem first = t;
        first.inversion = 1;
        return practice_hint_notes(first, 60);
    };
    const auto spread = [](const PracticeItem& t) {
        // Root low, the rest an octave up, the root doubled.
        std::set<int> notes{36 + t.root};
        for (int note : practice_hint_notes(t, 60))
            notes.insert(note);
        return notes;
    };
    const auto other_quality = [](const PracticeItem& t) {
        PracticeItem other = t;
        other.type = t.type == 0 ? 1 : 0;
        return practice_hint_notes(other, 48);
    };
    const Case cases[] = {
        {"sluch_pryma", "the chord", voicing, true},
        {"sluch_pryma", "spread, root doubled", spread, true},
        {"sluch_pryma", "inverted", inverted, false},
        {"sluch_pryma", "other quality", other_quality, false},
        {"sluch_jakosc", "the chord", voicing, true},
        {"sluch_jakosc", "inverted", inverted, true},
        {"sluch_jakosc", "spread", spread, true},
        {"sluch_jakosc", "other quality", other_quality, false},
        {"sluch_kadencja", "the chord", voicing, true},
        {"sluch_kadencja", "inverted", inverted, false},
        {"sluch_kadencja", "other quality", other_quality, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.way) + ": " + c.what;
        clearFolder(dir_.path());
        write_settings(settingsPath(),
                       std::string(R"({"types": ["", "m"], "roots": "C-dur", "ask": [")") + c.way +
                           R"("]})");
        auto mode = make();
        mode->setKeyboardBase(48);
        enter(*mode);
        ASSERT_TRUE(mode->target()) << what;
        const PracticeItem target = *mode->target();
        now_ += 3000;
        tick(*mode);
        const std::string printed = play(*mode, c.answer(target));
        const std::string symbol =
            practice_symbol(target, {parse_key("C-dur"), NoteNaming::International});
        if (c.right) {
            EXPECT_NE(printed.find("[Cwiczenia] DOBRZE: " + symbol + " 3.0 s"), std::string::npos)
                << what << "\n"
                << printed;
            EXPECT_TRUE(showsText(mode->render(48), "DOBRZE! " + symbol)) << what;
        } else {
            EXPECT_NE(printed.find("[Cwiczenia] Blad: " + symbol + " "), std::string::npos)
                << what << "\n"
                << printed;
            EXPECT_EQ(mode->target(), target) << what;
            // After the miss its keys are lit.
            EXPECT_EQ(mode->hintNotes(48), practice_hint_notes(target, 48)) << what;
        }
        settle(*mode);
        ProgressDb db(dbPath(), now_);
        if (c.right) {
            ASSERT_EQ(db.attempts().size(), 1u) << what;
            EXPECT_EQ(db.attempts()[0].item, practice_item_id(target)) << what;
            EXPECT_EQ(db.attempts()[0].item.substr(db.attempts()[0].item.rfind(':') + 1), c.way)
                << what;
        }
    }
}

// The quality way lists the qualities drilled as its choices; the ways are named on the
// settings screen and in the weakest items.
TEST_F(PracticeModeTest, TheQualityWayOffersTheQualitiesDrilled) {
    write_settings(settingsPath(), R"({"types": ["", "m", "7", "m7b5"], "ask": ["sluch_jakosc"]})");
    auto mode = make();
    enter(*mode);
    EXPECT_TRUE(showsText(mode->render(48),
                          "Jakość: dur / moll / septymowy / półzmniejszony   (dowolny układ na tej "
                          "prymie)"));
    mode->handleKey(Key::Tab);
    for (int i = 0; i < 5; ++i)
        mode->handleKey(Key::Down);
    for (const char* caption :
         {"nazwa", "nuty", "słuch", "słuch z prymą", "jakość ze słuchu", "słuch po kadencji"}) {
        const bool chosen = std::string(caption) == "jakość ze słuchu";
        EXPECT_TRUE(shows(mode->render(48),
                          std::string("Pytanie: < ") + caption + " >  " + (chosen ? "tak" : "nie"),
                          GREEN))
            << caption;
        mode->handleKey(Key::Right);
    }
    for (const char* way : {"sluch_pryma", "sluch_jakosc", "sluch_kadencja"}) {
        const auto item = parse_practice_item_id(std::string("C:m:0:") + way);
        ASSERT_TRUE(item) << way;
        EXPECT_EQ(practice_item_id(*item), std::string("C:m:0:") + way);
    }
}

// The session's length on the settings screen of either drill: left and right step through the
// lengths, the file is written, and the drill counts to it.
TEST_F(PracticeModeTest, TheSessionLengthIsSetOnTheSettingsScreen) {
    struct Case {
        const char* settings;
        int downs; // from the first line shown to the session's
        std::vector<Key> keys;
        int goal;
    };
    const Case cases[] = {
        {R"({"session_goal": 20})", 6, {Key::Right}, 25},
        {R"({"session_goal": 20})", 6, {Key::Left, Key::Left}, 10},
        {R"({"session_goal": 5})", 6, {Key::Left}, 1000},
        {R"({"session_goal": 1000})", 6, {Key::Right}, 5},
        {R"({"session_goal": 33})", 6, {Key::Right}, 40},
        {R"({"session_goal": 33})", 6, {Key::Return}, 40},
        {R"({"drill": "progresje", "session_goal": 20})", 7, {Key::Right, Key::Right}, 30},
    };
    for (const Case& c : cases) {
        clearFolder(dir_.path());
        write_settings(settingsPath(), c.settings);
        auto mode = make();
        enter(*mode);
        mode->handleKey(Key::Tab);
        for (int i = 0; i < c.downs; ++i)
            mode->handleKey(Key::Down);
        for (Key key : c.keys)
            mode->handleKey(key);
        EXPECT_TRUE(
            shows(mode->render(60), "Sesja: < " + std::to_string(c.goal) + " odpowiedzi >", GREEN))
            << c.settings;
        EXPECT_EQ(load_practice_settings(settingsPath()).session_goal, c.goal) << c.settings;
        mode->handleKey(Key::Tab);
        mode->handleKey(Key::Tab);
        EXPECT_TRUE(showsText(mode->render(60), "Sesja: 0 z " + std::to_string(c.goal)))
            << c.settings;
    }
}

// The same screens in English: every text inside the text area and none over another, on the
// drill with everything it shows at once, on every line of the settings and on both statistics.
TEST_F(PracticeModeTest, EveryScreenLaidOutInEnglishToo) {
    init_ui_language(SORVENA_BUILD_LOCALEDIR, LanguageChoice::English);
    ASSERT_STREQ(_("Brak odpowiedzi"), "No answers") << "the English catalogue was not found";
    const Box none{0, 0, 0, 0, ""};
    {
        ProgressDb db(dbPath(), now_);
        for (std::size_t t = 0; t < PRACTICE_CHORD_TYPES.size(); ++t) {
            const PracticeItem it{6, static_cast<int>(t), 1};
            AttemptRecord row;
            row.at = utc_iso8601(now_ - static_cast<std::int64_t>(t) * 24 * 3600'000LL);
            row.item = practice_item_id(it);
            row.target = practice_symbol(it, {std::nullopt, NoteNaming::Polish}) + "/Fisis";
            row.correct = t % 3 == 0;
            row.seconds = 99999.9;
            db.recordAnswer(row, ItemSchedule{}, now_);
        }
    }
    std::string all_types;
    for (const PracticeChordType& type : PRACTICE_CHORD_TYPES)
        all_types += std::string(all_types.empty() ? "" : ", ") + "\"" + type.suffix + "\"";
    for (const char* drill : {"akordy", "progresje"}) {
        write_settings(settingsPath(), R"({"types": [)" + all_types +
                                           R"(], "session_goal": 2, "cycle": "tak", "drill": ")" +
                                           drill + R"(", "key": "fis-moll", "roots": "Q"})");
        auto mode = make();
        enter(*mode);
        expect_laid_out(mode->render(60), none, std::string(drill) + ": the drill");
        // Two answers, the first after a wrong chord: the verdicts and the session's summary.
        std::set<int> wrong = rightChord(*mode, 36);
        wrong.insert(*wrong.rbegin() + 1);
        play(*mode, wrong);
        now_ += 100;
        play(*mode, rightChord(*mode));
        now_ += 100;
        play(*mode, rightChord(*mode));
        expect_laid_out(mode->render(60), none, std::string(drill) + ": the summary");
        EXPECT_FALSE(showsText(mode->render(60), "Odpowiedzi:")) << drill;
        mode->handleKey(Key::Tab);
        ASSERT_EQ(mode->screen(), PracticeMode::Screen::Settings);
        for (int line = 0; line < 16; ++line) {
            expect_laid_out(mode->render(60), none,
                            std::string(drill) + ": settings line " + std::to_string(line));
            mode->handleKey(Key::Down);
        }
        mode->handleKey(Key::Tab);
        ASSERT_EQ(mode->screen(), PracticeMode::Screen::Statistics);
        settle(*mode);
        expect_laid_out(mode->render(60), {650, 72, 1140, 200, "the chart"},
                        std::string(drill) + ": the statistics");
        // The long times are there, not lost to the layout.
        if (std::string(drill) == "akordy") {
            EXPECT_TRUE(showsText(mode->render(60), "99999.9 s"));
        }
        mode->leave();
    }
    set_ui_language(LanguageChoice::Polish);
}

// A voicing asked: the target line names it, the voicing played is right, the right chord with
// its root added is a miss that says why, and the hint lights the voicing. A type of the wider
// vocabulary is drilled like any other.
TEST_F(PracticeModeTest, AVoicingIsAskedCheckedAndHinted) {
    write_settings(settingsPath(), R"({"types": ["m7"], "roots": "C-dur",
        "voicing": "rootless-a"})");
    auto mode = make();
    enter(*mode);
    const PracticeItem first = *mode->target();
    EXPECT_TRUE(showsText(mode->render(60), "ZAGRAJ: " + symbol(*mode) + "   bez prymy A"));
    const std::set<int> rootless = voicing_hint_notes(first, VoicingRule::RootlessA, 48);
    EXPECT_EQ(rootless.size(), 4u);
    EXPECT_NE(play(*mode, rootless).find("[Cwiczenia] DOBRZE: " + practice_symbol(first)),
              std::string::npos);
    now_ += 1000;
    const PracticeItem second = *mode->target();
    std::set<int> with_root = voicing_hint_notes(second, VoicingRule::RootlessA, 48);
    with_root.insert(36 + second.root);
    const std::string printed = play(*mode, with_root);
    EXPECT_NE(printed.find("[Cwiczenia] Blad: " + practice_symbol(second) +
                           " dobry akord, inny uklad: pryma zbedna w ukladzie bez prymy A"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(showsText(mode->render(60), "dobry akord, inny układ: pryma zbędna"));
    EXPECT_EQ(mode->hintNotes(48), voicing_hint_notes(second, VoicingRule::RootlessA, 48));
    mode->leave();

    write_settings(settingsPath(), R"({"types": ["alt"], "roots": "C-dur"})");
    auto wider = make();
    enter(*wider);
    const PracticeItem altered = *wider->target();
    EXPECT_EQ(PRACTICE_CHORD_TYPES[altered.type].suffix, std::string("7alt"));
    // Root, third, seventh and a flat ninth: right, the other tensions left out.
    const std::set<int> chord{36 + altered.root, 40 + altered.root, 46 + altered.root,
                              49 + altered.root};
    EXPECT_NE(play(*wider, chord).find("[Cwiczenia] DOBRZE: " + practice_symbol(altered)),
              std::string::npos);
    wider->leave();
}

// ii-V-I with rootless voicings alternating, A on ii, B on V, A on I: each accepted, and the
// V played in the A voicing is a miss that says the third is lowest instead of the seventh.
TEST_F(PracticeModeTest, TheIiVIRootlessDrillAlternatesAAndB) {
    write_settings(settingsPath(), R"({"drill": "progresje", "key": "C-dur",
        "progressions": ["ii-V-I"], "voicing": "rootless-a", "voice_leading": true})");
    auto mode = make();
    std::string printed = enter(*mode);
    EXPECT_NE(printed.find("[Cwiczenia] ZAGRAJ: Dm7"), std::string::npos) << printed;
    EXPECT_TRUE(showsText(mode->render(60), "bez prymy A (3-5-7-9)"));
    // Dm7 A: F A C E.
    printed = play(*mode, {53, 57, 60, 64});
    EXPECT_NE(printed.find("[Cwiczenia] DOBRZE: Dm7"), std::string::npos) << printed;
    now_ += 1000;
    EXPECT_TRUE(showsText(mode->render(60), "bez prymy B (7-9-3-5)"));
    // G7 as A (B E F A): the third lowest; then as B (F A B E).
    printed = play(*mode, {59, 64, 65, 69});
    EXPECT_NE(printed.find("[Cwiczenia] Blad: G7 dobry akord, inny uklad: tercja na dole "
                           "zamiast septymy"),
              std::string::npos)
        << printed;
    printed = play(*mode, {53, 57, 59, 64});
    EXPECT_NE(printed.find("[Cwiczenia] DOBRZE: G7"), std::string::npos) << printed;
    now_ += 1000;
    // Cmaj7 A: E G B D.
    printed = play(*mode, {52, 55, 59, 62});
    EXPECT_NE(printed.find("[Cwiczenia] DOBRZE: Cmaj7"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[Cwiczenia] Prowadzenie glosow"), std::string::npos) << printed;
}

// A two-hand part: each hand judged on its own at the split, the verdict naming the hand.
TEST_F(PracticeModeTest, ATwoHandPartIsJudgedHandByHand) {
    write_settings(settingsPath(), R"({"types": [""], "roots": "C-dur",
        "voicing": "lh-bas-rh-akord", "split": 53})");
    auto mode = make();
    enter(*mode);
    const PracticeItem first = *mode->target();
    EXPECT_TRUE(showsText(mode->render(60), "LH: bas, RH: akord"));
    // The root in the left hand, the triad's root and fifth in the right: the third is missing.
    const int root = 36 + first.root;
    const int fifth = 60 + (first.root + 7) % 12;
    const std::string printed = play(*mode, {root, 60 + first.root, fifth});
    EXPECT_NE(printed.find("[Cwiczenia] Blad: " + practice_symbol(first) +
                           " Lewa reka: dobrze. Prawa reka: brakuje"),
              std::string::npos)
        << printed;
    const std::set<int> hint = mode->hintNotes(48);
    EXPECT_EQ(hint, hands_hint_notes(first, HandsPart::BassAndChord, 53));
    EXPECT_NE(play(*mode, hint).find("[Cwiczenia] DOBRZE: " + practice_symbol(first)),
              std::string::npos);
}
