// The history as the practice mode uses it: every call here returns at once, and the disk is
// left to two threads of the store's own. The writer thread owns the database connection: it
// appends each answer to a small journal beside the database (progress.db.oczekujace, one JSON
// line per answer, fsynced) and then writes it to the database; answers the database cannot take
// (busy, read-only, unreachable, a full disk) wait in memory and in the journal and are written,
// in order, when it can. The journal of a session that ended first is replayed at the next start.
// The statistics worker reads the rows on a connection of its own and computes the figures.
// Public calls: the main thread only (one owner); the two threads are private.
#pragma once

#include "practice/progress_db.hpp"
#include "practice/statistics.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct ProgressStoreOptions {
    int busy_ms = 500;   // a write waits this long for another process's lock
    int retry_ms = 1000; // answers that could not be written are tried again this much later
};

class ProgressStore {
public:
    // Starts the writer, which opens the file (see ProgressDb; `now_ms` stamps a damaged file
    // moved aside) and reads the start state.
    ProgressStore(std::string path, std::int64_t now_ms, ProgressStoreOptions options = {});
    // Writes what it can (one more try), keeps the rest in the journal, and stops the threads.
    ~ProgressStore();
    ProgressStore(const ProgressStore&) = delete;
    ProgressStore& operator=(const ProgressStore&) = delete;

    // The journal beside a database.
    static std::string journalPath(const std::string& db_path);

    // Waits at most `timeout_ms` for the start state: the writer reads it at once (one row per
    // item and per kind), so only a disk that does not answer makes this wait the full time.
    bool waitForStart(int timeout_ms);
    // Once the start state is here, the first call puts the file's schedules into `schedules`
    // under those already there (this session's answers win) and returns true.
    bool takeStart(std::map<std::string, ItemSchedule>& schedules);
    // True when the start state has come and takeStart() has not taken it yet (a frame's check).
    bool startWaiting() const;

    // The counts of one kind: the file's (once known) and this session's answers.
    AnswerCounts counts(const std::string& kind) const;
    // Hands an answer to the writer; never waits on the disk. The schedule is stored under
    // `schedule_item`, or under the row's item when that is empty.
    void recordAnswer(const AttemptRecord& attempt, std::optional<ItemSchedule> schedule,
                      std::string schedule_item = {});

    // Starts computing the statistics of one kind ("akord" or "progresja") on the worker, with
    // the rows written and those still waiting; the previous figures are dropped.
    void requestStatistics(const std::string& kind, std::int64_t now_ms);
    // Moves finished figures into the arguments (the one of the kind asked for) once; true then.
    bool takeStatistics(PracticeStats& chords, ProgressionStatistics& progressions);

    // A line for the window while the history cannot take answers or answers wait ("Historia
    // czeka (2 odp.): baza zablokowana"); empty when all is well.
    std::string notice() const;
    // Answers not yet in the database.
    std::size_t waiting() const;
    // Nothing waiting to be written and no statistics being computed.
    bool settled() const;

private:
    void writerLoop(std::int64_t now_ms);
    void handOverStart(ProgressDb& db, std::int64_t now_ms);
    void writeUntilStopped(ProgressDb& db);
    void statisticsLoop();
    // Appends the entries [journaled_, count) of unwritten_ to the journal; writer thread.
    void appendJournal(std::size_t count);
    // Writes the first `count` entries of unwritten_ to the database; writer thread.
    bool writeFront(ProgressDb& db, std::size_t count);

    const std::string path_;
    const std::string journal_;
    const ProgressStoreOptions options_;
    std::string session_; // the first part of this session's answer tokens
    std::uint64_t next_token_ = 0;

    // Main thread only.
    std::map<std::string, AnswerCounts> session_counts_;
    std::optional<std::map<std::string, AnswerCounts>> start_counts_;
    bool start_taken_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_;        // the writer: answers, stop
    std::condition_variable started_;     // waitForStart
    std::condition_variable work_;        // the statistics worker
    std::deque<PendingAnswer> unwritten_; // oldest first; guarded, as is everything below
    std::optional<StartState> start_;
    bool stop_ = false;
    bool failing_ = false; // the last write (or open) failed
    bool journal_failing_ = false;
    std::string problem_; // Polish, for the window
    struct StatisticsRequest {
        std::string kind;
        std::int64_t now_ms = 0;
        std::uint64_t generation = 0;
    };
    std::optional<StatisticsRequest> statistics_request_;
    std::uint64_t statistics_generation_ = 0;
    bool statistics_busy_ = false;
    std::optional<PracticeStats> chord_result_;
    std::optional<ProgressionStatistics> progression_result_;
    SqliteConnection* statistics_connection_ = nullptr; // interrupted at the end

    // Writer thread only.
    std::size_t journaled_ = 0; // entries at the front of unwritten_ already in the journal
    std::size_t seen_ = 0;      // entries at the front the writer has tried to journal

    std::thread writer_;
    std::thread statistics_;
};
