// The songs played, kept in the learner's history (progress.db) beside the drill's answers: one
// row a play, one a graded change (right or wrong, its offset), and what the song screen shows of
// them: the last result, the best, and the changes that went wrong most often. The functions run
// on one connection's thread; SongHistory keeps them off the main thread.
#pragma once

#include "practice/song_player.hpp"
#include "practice/sqlite.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One graded change of a play as it is stored.
struct SongChangeRecord {
    int bar = 1;
    std::string position; // "12.1"
    std::string symbol;   // as the chart writes it
    std::string previous; // the change before it in the play, "" for the first
    bool played = false;
    bool right = false;
    std::int64_t offset_ms = 0; // in tempo against the beat; waiting, the time taken
};

struct SongPlayRecord {
    std::string at;   // UTC, "2026-12-18T10:15:30Z"
    std::string song; // the file's name
    std::string mode; // "czekanie" or "tempo"
    int bpm = 0;      // 0 in the waiting mode
    std::vector<SongChangeRecord> changes;
};

// A play's record from the player's results.
SongPlayRecord song_play_record(const SongPlayer& player, const std::string& song,
                                const std::string& at);

// The tables, for a file that has none (a file from before songs gains them; nothing else in it
// changes). False when the file cannot be written.
bool add_song_tables(SqliteConnection& db);
// Stores a play and its changes in one transaction: all or nothing.
bool record_song_play(SqliteConnection& db, const SongPlayRecord& play);

// A change that went wrong, the change into it named: "Bbmaj7 -> Eb7", its bar, and how often.
struct HardChange {
    std::string change;
    int bar = 1;
    int wrong = 0;
    friend bool operator==(const HardChange&, const HardChange&) = default;
};

struct SongHistorySummary {
    std::string song;
    int plays = 0;
    int last_right = 0, last_changes = 0;
    int best_right = 0, best_changes = 0;
    std::vector<HardChange> hardest; // most often wrong first, at most three
};
SongHistorySummary read_song_history(SqliteConnection& db, const std::string& song);

// "Ostatnio: 7 z 12   Najlepiej: 10 z 12" (empty before the first play), and "Najtrudniejsze:
// Bbmaj7 -> Eb7 (takt 12) 3x, ...".
std::string song_results_text(const SongHistorySummary& summary);
std::string song_hardest_text(const SongHistorySummary& summary);

// The history's songs on a thread of its own: plays written and summaries read there, in order.
class SongHistory {
public:
    explicit SongHistory(std::string db_path);
    ~SongHistory();
    SongHistory(const SongHistory&) = delete;
    SongHistory& operator=(const SongHistory&) = delete;

    void record(SongPlayRecord play);
    void request(std::string song);
    // The latest summary read since the last call, if any (main thread, each frame).
    std::optional<SongHistorySummary> take();
    // Nothing waits to be done (tests wait on it).
    bool idle();

private:
    void run();
    struct Job {
        std::optional<SongPlayRecord> play;
        std::string song; // a summary to read, when play is empty
    };
    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool quit_ = false;
    std::optional<SongHistorySummary> ready_;
    std::thread thread_;
};
