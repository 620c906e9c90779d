// A song's hard spots in the practice mode: a change missed in two plays stored in progress.db is
// asked as its two chords, with the song and bar named; played slowly it comes back, played
// fluently it moves up a box and waits.
#include "menu_fixtures.hpp"
#include "practice/practice_mode.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr std::int64_t T0 = 1797588930000; // 2026-12-18T10:15:30Z

class PracticeSongItemsTest : public testing::Test {
protected:
    std::string dbPath() const { return (dir_.path() / "progress.db").string(); }
    void storeMissedPlays(int plays) {
        SqliteConnection db;
        ASSERT_TRUE(db.open(dbPath(), 2000));
        for (int i = 0; i < plays; ++i) {
            SongPlayRecord play;
            play.at = "2026-12-18T09:00:00Z";
            play.song = "blues_w_f.txt";
            play.mode = "czekanie";
            play.changes = {{1, "1.1", "F7", "", true, true, 0},
                            {4, "4.1", "Bb7", "F7", true, false, 0}};
            ASSERT_TRUE(record_song_play(db, play));
        }
    }
    // Plays a chord as a MIDI keyboard would and waits for the history to keep the answer.
    std::string play(PracticeMode& mode, const std::set<int>& notes) {
        auto console = std::make_unique<ConsoleCapture>();
        for (int note : notes)
            mode.noteOn(note, NoteInput::MidiKeyboard);
        now_ += SETTLE_MS;
        mode.tick();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mode.verdictWaiting() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            mode.tick();
        }
        for (int note : notes)
            mode.noteOff(note);
        mode.tick();
        return console->out();
    }
    std::unique_ptr<PracticeMode> make() {
        return std::make_unique<PracticeMode>((dir_.path() / "practice.json").string(), dbPath(),
                                              [this] { return now_; }, 11);
    }
    ScratchDir dir_;
    std::int64_t now_ = T0;
};

const std::set<int> F7 = {53, 57, 60, 63};
const std::set<int> BB7 = {58, 62, 65, 68};
const std::string CAPTION = "(Z piosenki: blues_w_f, takt 4: F7 -> Bb7)";

} // namespace

TEST_F(PracticeSongItemsTest, AChangeMissedTwiceIsDrilledUntilFluent) {
    storeMissedPlays(2);
    auto mode = make();
    {
        auto console = std::make_unique<ConsoleCapture>();
        mode->enter({});
        EXPECT_EQ(console->out(), "[Cwiczenia] ZAGRAJ: F7 " + CAPTION + "\n");
    }
    EXPECT_EQ(mode->targetLine(), "ZAGRAJ: F7 " + CAPTION);
    now_ += 1000;
    std::string out = play(*mode, F7);
    EXPECT_NE(out.find("[Cwiczenia] DOBRZE: F7 "), std::string::npos) << out;
    EXPECT_NE(out.find("[Cwiczenia] ZAGRAJ: Bb7 " + CAPTION), std::string::npos) << out;
    // Slow: 3 s for the change of a four-note chord.
    now_ += 3000;
    out = play(*mode, BB7);
    EXPECT_NE(out.find("[Cwiczenia] DOBRZE: Bb7 3."), std::string::npos) << out;
    // A chord of the drill between, then the spot again.
    EXPECT_EQ(out.find(CAPTION), std::string::npos) << out;
    ASSERT_TRUE(mode->target());
    out = play(*mode, practice_hint_notes(*mode->target(), 48));
    EXPECT_NE(out.find("[Cwiczenia] ZAGRAJ: F7 " + CAPTION), std::string::npos) << out;

    // Fluent now: up a box, and not asked again before its interval.
    now_ += 500;
    play(*mode, F7);
    now_ += 1000;
    play(*mode, BB7);
    ASSERT_TRUE(mode->target());
    for (int i = 0; i < 4; ++i) {
        out = play(*mode, practice_hint_notes(*mode->target(), 48));
        EXPECT_EQ(out.find(CAPTION), std::string::npos) << out;
    }
    mode->leave();

    // The box is kept in the history: a new run reads it back.
    auto again = make();
    again->enter({});
    EXPECT_EQ(again->targetLine().find(CAPTION), std::string::npos);
}

TEST_F(PracticeSongItemsTest, AChangeMissedOnceIsNotAsked) {
    storeMissedPlays(1);
    auto mode = make();
    mode->enter({});
    EXPECT_EQ(mode->targetLine().find("Z piosenki"), std::string::npos);
}
