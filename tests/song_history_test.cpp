// The songs in progress.db: a file from before songs gains their tables with its answers kept and
// the drill's database still taking it; plays stored and summed up (last, best, hardest changes);
// the history's thread storing a play the song screen finished.
#include "practice/progress_db.hpp"
#include "practice/song_history.hpp"
#include "practice/song_screen.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Stores plays of songs in a real SQLite file and reads them back as summaries and as raw rows.
// Each test makes a TempDb first, then opens its path through ProgressDb, SqliteConnection or
// SongHistory. Those objects are declared after the TempDb or in inner blocks, so they are gone
// before its destructor deletes the folder. The first two tests call the storing functions
// directly, while the last goes through SongScreen and the thread behind SongHistory.
struct TempDb {
    fs::path folder;
    std::string path;
    TempDb() {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Tests within one process share the name, so the folder is emptied first.
        folder = fs::temp_directory_path() / ("song_history_test_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "progress.db").string();
    }
    ~TempDb() { fs::remove_all(folder); }
};

// Every change sits on beat 1 of its bar, so bar 12 gets the place "12.1". An empty previous marks
// the first chord of a song.
SongChangeRecord change(int bar, const char* symbol, const char* previous, bool right) {
    return {bar, std::to_string(bar) + ".1", symbol, previous, true, right, right ? 10 : 0};
}

} // namespace

TEST(SongHistoryTest, AnOldFileGainsTheSongTablesAndKeepsItsAnswers) {
    TempDb temp;
    AttemptRecord answer;
    answer.at = "2026-12-01T10:00:00Z";
    answer.item = "C:dur:0";
    answer.target = "C";
    answer.correct = true;
    answer.seconds = 1.5;
    {
        // The block closes the drill's database before another connection opens the same file.
        ProgressDb old(temp.path, 0);
        ASSERT_TRUE(old.recordAnswer(answer, 0));
    }
    {
        SqliteConnection db;
        ASSERT_TRUE(db.open(temp.path));
        ASSERT_TRUE(add_song_tables(db));
        ASSERT_TRUE(add_song_tables(db)); // twice changes nothing
        SongPlayRecord play{"2026-12-18T10:00:00Z", "blues.txt", "tempo", 100, {}};
        // C7 opens the song and has no previous chord; F7 is the wrong one.
        play.changes = {change(1, "C7", "", true), change(2, "F7", "C7", false)};
        ASSERT_TRUE(record_song_play(db, play));
    }
    ProgressDb reopened(temp.path, 0);
    EXPECT_TRUE(reopened.persistent());
    // Nothing moved aside means the file was taken as it is, with the song tables in it.
    EXPECT_TRUE(reopened.movedAside().empty());
    EXPECT_EQ(reopened.integrityCheck(), "ok");
    const std::vector<AttemptRecord> rows = reopened.attempts();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].target, "C");
    // Two song changes were stored as well, yet the count stays at the single drill answer.
    EXPECT_EQ(reopened.counts().answers, 1);
}

TEST(SongHistoryTest, SumsUpTheLastTheBestAndTheChangesMostOftenWrong) {
    TempDb temp;
    SqliteConnection db;
    ASSERT_TRUE(db.open(temp.path));
    // No add_song_tables here: a play can be recorded straight after open. Every play has the same
    // time, so the last one is told by the order of storing. ASSERT_TRUE leaves only the lambda,
    // so a failed insert is reported and the test goes on.
    const auto play = [&](std::vector<SongChangeRecord> changes, const char* song = "blues.txt") {
        ASSERT_TRUE(record_song_play(db, {"2026-12-18T10:00:00Z", song, "tempo", 100, changes}));
    };
    play({change(1, "C7", "", true), change(12, "Eb7", "Bbmaj7", false),
          change(13, "F7", "Eb7", false)});
    play({change(1, "C7", "", true), change(12, "Eb7", "Bbmaj7", true),
          change(13, "F7", "Eb7", true)});
    play({change(1, "C7", "", false), change(12, "Eb7", "Bbmaj7", false),
          change(13, "F7", "Eb7", true)});
    // A play of another song; its wrong G must not show up in the summary of blues.txt.
    play({change(1, "G", "", false)}, "other.txt");
    const SongHistorySummary summary = read_song_history(db, "blues.txt");
    EXPECT_EQ(summary.plays, 3);
    EXPECT_EQ(summary.last_right, 1);
    EXPECT_EQ(summary.last_changes, 3);
    EXPECT_EQ(summary.best_right, 3);
    // Eb7 in bar 12 was wrong in the first and third plays, so it leads with 2. C7 and F7 were
    // wrong once each, and bar 1 comes before bar 13. The first chord has no arrow, as nothing
    // leads into it.
    const std::vector<HardChange> hardest = {
        {"Bbmaj7 -> Eb7", 12, 2}, {"C7", 1, 1}, {"Eb7 -> F7", 13, 1}};
    EXPECT_EQ(summary.hardest, hardest);
    EXPECT_EQ(song_results_text(summary), "Ostatnio: 1 z 3   Najlepiej: 3 z 3");
    EXPECT_EQ(song_hardest_text(summary),
              "Najtrudniejsze: Bbmaj7 -> Eb7 (takt 12) 2x, C7 (takt 1) 1x, Eb7 -> F7 (takt 13) 1x");
    // A song never played gives zero plays and an empty text, not an error.
    EXPECT_EQ(read_song_history(db, "never.txt").plays, 0);
    EXPECT_EQ(song_results_text(read_song_history(db, "never.txt")), "");
}

TEST(SongHistoryTest, ThePlayTheScreenFinishedIsStoredAndShown) {
    TempDb temp;
    const std::string song = (temp.folder / "proba.txt").string();
    std::ofstream(song) << "| C | F |\n";
    std::int64_t now = 1000;
    std::ostringstream out;
    {
        // The screen keeps a pointer to the history, so the history is declared first and outlives
        // it.
        SongHistory history(temp.path);
        SongScreen screen([&] { return now; }, out);
        screen.setHistory(&history, [] { return std::string("2026-12-18T10:00:00Z"); });
        screen.open({});
        ASSERT_TRUE(screen.openFile(song));
        for (const std::set<int>& chord : {std::set<int>{48, 52, 55}, std::set<int>{53, 57, 60}}) {
            for (int note : chord)
                screen.noteOn(note, NoteInput::MidiKeyboard);
            // The clock moves and the screen ticks while the chord is still held; the keys go up
            // only afterwards.
            now += 100;
            screen.tick();
            for (int note : chord)
                screen.noteOff(note);
        }
        screen.tick();
        // Storing runs on the history's own thread, so the test waits for it, 500 times 10 ms or
        // about five seconds at most.
        for (int i = 0; i < 500 && !history.idle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One more tick after the store lets the screen pick up the result before it is drawn.
        screen.tick();
        EXPECT_TRUE(history.idle());
        bool shown = false;
        for (const DrawCommand& command : screen.render())
            shown = shown || command.text.find("Ostatnio: 2 z 2") != std::string::npos;
        EXPECT_TRUE(shown) << out.str();
    }
    SqliteConnection db;
    ASSERT_TRUE(db.open(temp.path));
    EXPECT_EQ(db.text("SELECT COUNT(*) FROM song_changes WHERE correct = 1"), "2");
    // The song is stored under its file name alone, although it was opened by its full path.
    EXPECT_EQ(db.text("SELECT mode || ' ' || song FROM song_plays"), "czekanie proba.txt");
}
