// The learner's history and schedule in an SQLite database (progress.db): one transaction per
// answer, a damaged file moved aside for a fresh start, a busy or unreachable one left alone. One
// thread at a time: the history's writer thread (practice/progress_store.hpp) or a test; its calls
// may wait on the disk, so never the main thread.
#pragma once

#include "practice/scheduler.hpp"
#include "practice/sqlite.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One row of the attempts table.
struct AttemptRecord {
    std::string at;             // UTC, "2026-12-18T10:15:30Z"
    std::string kind = "akord"; // "akord"; "progresja" for the progression drills
    // practice_item_id of a chord; for a progression its name and the chord's place in it,
    // from 1: "ii-V-I:2"
    std::string item;
    std::string target;   // the symbol as shown
    bool correct = false; // answered without a miss
    double seconds = 0;   // from the target shown to the right answer
    int misses = 0;
    std::optional<std::string> numeral;  // progression rows only
    std::optional<std::string> key_name; // progression rows only
    // The progression drill in tempo: its bpm and the change's offset from its bar's first beat.
    std::optional<int> tempo_bpm;
    std::optional<int> offset_ms;
    // The progression drill with voice leading: how far the voices moved from the chord before,
    // and the least they could have.
    std::optional<int> voice_distance;
    std::optional<int> voice_least;
    friend bool operator==(const AttemptRecord&, const AttemptRecord&) = default;
};

// Answers of one drill so far, and the right ones since the last miss.
struct AnswerCounts {
    int answers = 0;
    int correct = 0;
    int streak = 0;
    friend bool operator==(const AnswerCounts&, const AnswerCounts&) = default;
};

// "2026-12-18T10:15:30Z" for a time in ms since the epoch.
std::string utc_iso8601(std::int64_t ms);

// $XDG_DATA_HOME/sorvena/progress.db, else ~/.local/share/sorvena/progress.db (the folder is
// created); ./sorvena_progress.db without either.
std::string default_progress_db_path();

// An answer on its way to the file. `token` is unique to the answer: it is stored with the row
// (table journal_done), so an answer replayed from the journal after a crash between the commit
// and the journal's removal is not stored twice. Empty for a direct recordAnswer().
struct PendingAnswer {
    std::string token;
    AttemptRecord attempt;
    std::optional<ItemSchedule> schedule; // none for a progression's chords before its last
    // The schedule's item when it is not the row's: a progression in a key ("I-IV-V-I@F-dur"),
    // graded with its last chord.
    std::string schedule_item;
    friend bool operator==(const PendingAnswer&, const PendingAnswer&) = default;
};

// What the drill needs at start: one row per item and one per kind, whatever the history's length.
struct StartState {
    std::map<std::string, ItemSchedule> schedules;
    std::map<std::string, AnswerCounts> counts; // by kind
};

// What keeps the file from use, after SQLite's primary result code: with Polish letters for the
// window, without for the console.
std::string history_problem_words(int code, bool polish);

// The counts after one more answer.
void add_answer(AnswerCounts& counts, bool correct);

// Rows of one kind in the order they were written, read on `db`.
std::vector<AttemptRecord> read_attempts(SqliteConnection& db, const std::string& kind);

class ProgressDb {
public:
    // Opens or creates the database. Only a file that is not a database (SQLITE_NOTADB), fails
    // its check (SQLITE_CORRUPT or a quick_check other than "ok") or has tables of other columns
    // is renamed to <path>.uszkodzony-<UTC stamp> (with its -wal and -shm) and replaced by a
    // fresh one, with a console line; `now_ms` stamps the moved file. A file that is busy,
    // read-only or cannot be reached is left as it is: persistent() is then false and problem()
    // says why. `verify` false leaves the quick_check, which reads the whole file, to verify().
    ProgressDb(std::string path, std::int64_t now_ms, bool verify = true, int busy_ms = 500);

    const std::string& path() const { return path_; }
    // True while the file is open (a read-only file too: its writes then fail).
    bool persistent() const { return persistent_; }
    // Open only to be read: the file or its folder cannot be written (a read-only folder, where
    // SQLite cannot make its -shm, is read as the file stands). Writes then try a full open.
    bool readOnly() const { return read_only_; }
    // Open and writable as far as is known.
    bool writable() const { return persistent_ && !read_only_; }
    // Closes the file (a fresh start moves it aside); reopen() opens it again.
    void close();
    // Why the file is not open or cannot be written, for people (Polish); empty when all is well.
    const std::string& problem() const { return problem_; }
    // Where a damaged file was moved, or empty.
    const std::string& movedAside() const { return moved_aside_; }
    // SQLite's primary result code and message of the last failure.
    int errorCode() const { return db_.errorCode(); }
    const std::string& error() const { return db_.error(); }

    // Tries again to open a file that was not open, or was open only to be read; true when it
    // is now open.
    bool reopen(std::int64_t now_ms);
    // The quick_check; a file failing it is moved aside and a fresh one started. False when
    // the file is then not open.
    bool verify(std::int64_t now_ms);

    // Stores the answer and the item's new schedule in one transaction: both or neither.
    bool recordAnswer(const AttemptRecord& attempt, const ItemSchedule& schedule,
                      std::int64_t now_ms);
    // Stores an answer that moves no schedule (a progression's chord before its last).
    bool recordAnswer(const AttemptRecord& attempt, std::int64_t now_ms);
    // Stores answers in order in one transaction, skipping those whose token is stored already.
    // A failure changes nothing; errorCode() says why.
    bool write(const std::vector<PendingAnswer>& answers);
    // write(), and when the file proves damaged under it, the same on a fresh file (the damaged
    // one moved aside).
    bool writeRecovering(const std::vector<PendingAnswer>& answers, std::int64_t now_ms);
    // Tokens of answers stored from a journal, and forgetting those of sessions ("<session>-n")
    // whose journals are gone: `present` lists the sessions that still have a journal, and is
    // called inside the write transaction, so a session that writes its first token meanwhile
    // (after making its journal) is seen.
    std::set<std::string> storedTokens();
    void forgetTokensExcept(const std::function<std::set<std::string>()>& present);

    StartState startState();
    std::map<std::string, ItemSchedule> schedules();
    // Rows of one kind in the order they were written.
    std::vector<AttemptRecord> attempts(const std::string& kind = "akord");
    AnswerCounts counts(const std::string& kind = "akord");
    // What PRAGMA integrity_check says ("ok" for a sound file).
    std::string integrityCheck();

private:
    enum class Outcome { Open, Damaged, Unavailable };
    Outcome openFile(bool verify);
    Outcome openOrRecover(std::int64_t now_ms, bool verify);
    // Moves the file aside and starts afresh; `reason` says what was wrong with it.
    void recover(const std::string& reason, std::int64_t now_ms);
    Outcome failed(int code, const std::string& what);
    // An existing file that cannot be opened to write, opened to be read; false when not even
    // that works.
    bool openToRead();
    // Adds the totals and the token table to a file made before them.
    bool addTotals();
    // The change's columns of the progression drill (tempo, offset, voice leading) for a file
    // made before them; false while it cannot be written.
    bool rollbackKeepingError();
    bool addChangeColumns();
    AnswerCounts countsFromRows(const std::string& kind);
    bool storeAnswer(const PendingAnswer& answer, std::int64_t now_ms);

    std::string path_;
    int busy_ms_;
    SqliteConnection db_;
    bool persistent_ = false;
    bool read_only_ = false;
    bool totals_ = false; // the answer_totals table is kept by its trigger
    bool change_columns_ = false;
    std::string problem_;
    std::string reason_; // SQLite's words for the last failure to open
    std::string moved_aside_;
};
