// The learner's history and schedule in an SQLite database (progress.db): one transaction per
// answer, a damaged file moved aside for a fresh start. Main thread only.
#pragma once

#include "practice/scheduler.hpp"
#include "practice/sqlite.hpp"

#include <cstdint>
#include <map>
#include <optional>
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

class ProgressDb {
public:
    // Opens or creates the database. A file that cannot be read as ours is renamed to
    // <path>.uszkodzony-<UTC stamp> (with its -wal and -shm) and a fresh one is started, with a
    // console line; when even that fails the session keeps its answers in memory only.
    // `now_ms` stamps the moved file.
    ProgressDb(std::string path, std::int64_t now_ms);

    const std::string& path() const { return path_; }
    // True while answers reach the file (false when only an in-memory database could be opened).
    bool persistent() const { return persistent_; }
    // Where a damaged file was moved, or empty.
    const std::string& movedAside() const { return moved_aside_; }

    // Stores the answer and the item's new schedule in one transaction: both or neither.
    bool recordAnswer(const AttemptRecord& attempt, const ItemSchedule& schedule,
                      std::int64_t now_ms);
    // Stores an answer of a drill that keeps no schedule (the progression drills).
    bool recordAnswer(const AttemptRecord& attempt, std::int64_t now_ms);
    std::map<std::string, ItemSchedule> schedules();
    // Rows of one kind in the order they were written.
    std::vector<AttemptRecord> attempts(const std::string& kind = "akord");
    AnswerCounts counts(const std::string& kind = "akord");
    // What PRAGMA integrity_check says ("ok" for a sound file).
    std::string integrityCheck();

private:
    bool openFile(std::string& reason);
    // Moves the file aside and starts afresh; `reason` says what was wrong with it.
    void recover(const std::string& reason, std::int64_t now_ms);
    bool writeAnswer(const AttemptRecord& attempt, const std::optional<ItemSchedule>& schedule);
    bool storeAnswer(const AttemptRecord& attempt, const std::optional<ItemSchedule>& schedule,
                     std::int64_t now_ms);

    std::string path_;
    SqliteConnection db_;
    bool persistent_ = false;
    std::string moved_aside_;
};
