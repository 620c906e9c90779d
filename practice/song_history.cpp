// The songs' tables in progress.db and the thread that writes and reads them.
#include "practice/song_history.hpp"

#include <algorithm>
#include <map>

namespace {

// Stores the player's last pass as one song_plays row with a song_changes row for each graded
// change, and reads the rows back as the summary the song screen shows. Callers only queue plays
// and song names; one worker thread holds the connection, takes the jobs in order and leaves the
// newest summary in ready_ for take(). A request queued after a play is therefore read after that
// play's write. mutex_ guards jobs_, busy_, quit_ and ready_, and is not held during file work.
// Writer and reader both run these statements first, so each must do nothing on a file that
// already has the tables.
constexpr const char* SONG_TABLES = R"sql(
CREATE TABLE IF NOT EXISTS song_plays (
    id INTEGER PRIMARY KEY,
    at TEXT NOT NULL,
    song TEXT NOT NULL,
    mode TEXT NOT NULL,
    bpm INTEGER NOT NULL,
    changes INTEGER NOT NULL,
    right_changes INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS song_changes (
    play INTEGER NOT NULL REFERENCES song_plays(id),
    bar INTEGER NOT NULL,
    position TEXT NOT NULL,
    symbol TEXT NOT NULL,
    previous TEXT NOT NULL,
    played INTEGER NOT NULL,
    correct INTEGER NOT NULL,
    offset_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS song_plays_song ON song_plays(song);
CREATE INDEX IF NOT EXISTS song_changes_play ON song_changes(play);
)sql";

// How many of the song's latest plays its hardest changes are counted over.
constexpr int HARD_CHANGE_PLAYS = 20;

} // namespace

SongPlayRecord song_play_record(const SongPlayer& player, const std::string& song,
                                const std::string& at) {
    SongPlayRecord play;
    play.at = at;
    play.song = song;
    const SongPlayer::Pass& pass = player.lastPass();
    play.mode = pass.mode == SongPlayMode::Tempo ? "tempo" : "czekanie";
    play.bpm = pass.mode == SongPlayMode::Tempo ? pass.bpm : 0;
    const std::vector<ChordChange>& changes = player.song().changes;
    // Follows the graded results, not the chart: a pass that starts at the chart's ninth change
    // stores "" for it, although the chart has a change before it.
    std::string previous;
    // result.change indexes the player's current song unchecked, so the pass and the song must
    // belong together.
    for (const SongChangeResult& result : pass.results) {
        const ChordChange& change = changes[result.change];
        play.changes.push_back({change.bar, song_position(change), change.written, previous,
                                result.played, result.right, result.offset_ms});
        previous = change.written;
    }
    return play;
}

bool add_song_tables(SqliteConnection& db) {
    return db.exec(SONG_TABLES);
}

bool record_song_play(SqliteConnection& db, const SongPlayRecord& play) {
    // The tables come first, outside the transaction. IMMEDIATE takes the write lock at once, so a
    // file locked by another writer fails here, before any row is inserted.
    if (!add_song_tables(db) || !db.exec("BEGIN IMMEDIATE"))
        return false;
    const auto rollback = [&db] {
        db.exec("ROLLBACK");
        return false;
    };
    const auto right = std::count_if(play.changes.begin(), play.changes.end(),
                                     [](const SongChangeRecord& c) { return c.right; });
    SqliteStatement insert(db, "INSERT INTO song_plays (at, song, mode, bpm, changes, "
                               "right_changes) VALUES (?, ?, ?, ?, ?, ?)");
    if (!insert.ok() || !insert.bind(1, play.at)
                             .bind(2, play.song)
                             .bind(3, play.mode)
                             .bind(4, static_cast<std::int64_t>(play.bpm))
                             .bind(5, static_cast<std::int64_t>(play.changes.size()))
                             .bind(6, static_cast<std::int64_t>(right))
                             .run())
        return rollback();
    // Read before the changes go in: each insert into song_changes moves last_insert_rowid() on,
    // and the later rows would then point at the wrong play.
    const std::string id = db.text("SELECT last_insert_rowid()").value_or("");
    SqliteStatement change(db, "INSERT INTO song_changes (play, bar, position, symbol, previous, "
                               "played, correct, offset_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (id.empty() || !change.ok())
        return rollback();
    for (const SongChangeRecord& c : play.changes) {
        change.reset();
        if (!change.bind(1, static_cast<std::int64_t>(std::stoll(id)))
                 .bind(2, static_cast<std::int64_t>(c.bar))
                 .bind(3, c.position)
                 .bind(4, c.symbol)
                 .bind(5, c.previous)
                 .bind(6, static_cast<std::int64_t>(c.played ? 1 : 0))
                 .bind(7, static_cast<std::int64_t>(c.right ? 1 : 0))
                 .bind(8, c.offset_ms)
                 .run())
            return rollback();
    }
    // A failed COMMIT can leave the transaction open, so it is rolled back too; rollback() returns
    // false, which becomes the result.
    return db.exec("COMMIT") || rollback();
}

SongHistorySummary read_song_history(SqliteConnection& db, const std::string& song) {
    SongHistorySummary summary;
    summary.song = song;
    if (!add_song_tables(db))
        return summary;
    {
        SqliteStatement plays(db, "SELECT right_changes, changes FROM song_plays WHERE song = ? "
                                  "ORDER BY id");
        plays.bind(1, song);
        while (plays.step()) {
            const auto right = static_cast<int>(plays.integer(0));
            const auto changes = static_cast<int>(plays.integer(1));
            ++summary.plays;
            summary.last_right = right;
            summary.last_changes = changes;
            // The best share of changes right; of two as good, the longer play.
            if (summary.best_changes == 0 ||
                static_cast<double>(right) * summary.best_changes >
                    static_cast<double>(summary.best_right) * changes ||
                (static_cast<double>(right) * summary.best_changes ==
                     static_cast<double>(summary.best_right) * changes &&
                 changes > summary.best_changes)) {
                // The shares are compared by cross-multiplying, so nothing is divided by zero or
                // rounded. With 3 of 5 as the best, 7 of 12 gives 7*5=35 against 3*12=36 and
                // loses. With 5 of 6 as the best, 10 of 12 ties at 60 and wins as the longer play.
                // A best without changes gives way to the next play.
                summary.best_right = right;
                summary.best_changes = changes;
            }
        }
    }
    // The inner query takes the song's newest plays by id, so old mistakes fade out, while the
    // best result above counts every play. The bar is part of the group: Am -> D7 missed in bars 5
    // and 9 makes two entries. Equal counts go to the earlier bar.
    SqliteStatement hard(db, "SELECT previous, symbol, bar, COUNT(*) AS wrong FROM song_changes "
                             "WHERE correct = 0 AND play IN (SELECT id FROM song_plays WHERE "
                             "song = ? ORDER BY id DESC LIMIT ?) GROUP BY previous, symbol, bar "
                             "ORDER BY wrong DESC, bar LIMIT 3");
    hard.bind(1, song).bind(2, static_cast<std::int64_t>(HARD_CHANGE_PLAYS));
    while (hard.step()) {
        const std::string previous = hard.text(0);
        summary.hardest.push_back({(previous.empty() ? "" : previous + " -> ") + hard.text(1),
                                   static_cast<int>(hard.integer(2)),
                                   static_cast<int>(hard.integer(3))});
    }
    return summary;
}

std::string song_results_text(const SongHistorySummary& summary) {
    if (summary.plays == 0)
        return {};
    return "Ostatnio: " + std::to_string(summary.last_right) + " z " +
           std::to_string(summary.last_changes) +
           "   Najlepiej: " + std::to_string(summary.best_right) + " z " +
           std::to_string(summary.best_changes);
}

std::string song_hardest_text(const SongHistorySummary& summary) {
    std::string text;
    // The empty text marks the first entry, which gets the label, and later ones get a comma:
    // "Najtrudniejsze: Am -> D7 (takt 5) 3x, G7 (takt 1) 2x". With no entries the text stays
    // empty.
    for (const HardChange& change : summary.hardest)
        text += (text.empty() ? "Najtrudniejsze: " : ", ") + change.change + " (takt " +
                std::to_string(change.bar) + ") " + std::to_string(change.wrong) + "x";
    return text;
}

// The thread starts running inside this constructor, so thread_ must stay the last member
// declared: run() uses the mutex, the queue and the flags at once.
SongHistory::SongHistory(std::string db_path)
    : path_(std::move(db_path)), thread_([this] { run(); }) {}

SongHistory::~SongHistory() {
    {
        // Set under the lock, so that the worker cannot check quit_, miss the notification and
        // then sleep for good. The join lasts until the queue is empty.
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SongHistory::record(SongPlayRecord play) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({std::move(play), {}});
    }
    wake_.notify_all();
}

void SongHistory::request(std::string song) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({std::nullopt, std::move(song)});
    }
    wake_.notify_all();
}

std::optional<SongHistorySummary> SongHistory::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<SongHistorySummary> summary;
    // The swap empties ready_, so a summary is handed out once. There is room for one: a newer
    // summary replaces one not yet taken, and its song field tells whose it is.
    summary.swap(ready_);
    return summary;
}

bool SongHistory::idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    // busy_ covers the job already off the queue but still running. It is cleared only after
    // ready_ is set, so once this is true a summary that was read can be taken.
    return jobs_.empty() && !busy_;
}

void SongHistory::run() {
    SqliteConnection db;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Cleared at the top of the loop, so every continue below ends its job here as well.
            busy_ = false;
            wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            // Plays still waiting are written before the thread ends.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        // Opened when first needed, and again after a failure (a file busy for a while).
        if (!db.isOpen() && !db.open(path_, 2000))
            continue;
        if (job.play) {
            if (!record_song_play(db, *job.play))
                db.close();
            continue;
        }
        SongHistorySummary summary = read_song_history(db, job.song);
        std::lock_guard<std::mutex> lock(mutex_);
        ready_ = std::move(summary);
    }
}
