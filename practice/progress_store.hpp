// The history as the practice mode uses it: every call here returns at once, and the disk is
// left to two threads of the store's own. The writer thread owns the database connection: it
// appends each answer to a journal of this process's own beside the database
// (progress.db.oczekujace-<session>, one JSON line per answer, fdatasynced, locked while the
// process lives) and then writes it to the database; answers the database cannot take (busy,
// read-only, unreachable, a full disk) wait in memory and in the journal and are written, in
// order, when it can. A folder that cannot take the journal passes it on to the working folder,
// then to the user's private temporary folder. Journals whose process is gone (no lock on them)
// are taken in at the next start, from all three folders; lines that cannot be answers are kept
// aside beside their journal. The statistics worker reads the rows on a connection of its own.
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
#include <set>
#include <string>
#include <thread>
#include <vector>

struct ProgressStoreOptions {
    int busy_ms = 500;   // a write waits this long for another process's lock
    int retry_ms = 1000; // answers that could not be written are tried again this much later
    // Where the journal goes when the database's folder cannot take it, in order; unset: the
    // working folder, then the user's private temporary folder (user_temporary_folder()).
    std::optional<std::vector<std::string>> fallback_folders;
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

    // The start of every journal's name beside a database: "<db>.oczekujace".
    static std::string journalPath(const std::string& db_path);
    // This process's journal (empty until the first answer needed one).
    std::string journal() const;

    // Waits at most `timeout_ms` for the start state: the writer reads it at once (one row per
    // item and per kind), so only a disk that does not answer makes this wait the full time.
    bool waitForStart(int timeout_ms);
    // Once the start state is here, the first call puts the file's schedules into `schedules`
    // (this session's answers win) and returns true. Journals left by ended processes come
    // after the file's own state: a second start state then waits to be taken.
    bool takeStart(std::map<std::string, ItemSchedule>& schedules);
    // True once the journals of ended processes are read too, so that takeStart() gives (or
    // gave) the whole start state.
    bool startComplete() const;
    // True when the start state has come and takeStart() has not taken it yet (a frame's check).
    bool startWaiting() const;

    // The counts of one kind: the file's (once known) and this session's answers.
    AnswerCounts counts(const std::string& kind) const;
    // Hands an answer to the writer; never waits on the disk. The schedule is stored under
    // `schedule_item`, or under the row's item when that is empty.
    // Returns the answer's number in this session, from 1, for kept().
    std::uint64_t recordAnswer(const AttemptRecord& attempt, std::optional<ItemSchedule> schedule,
                               std::string schedule_item = {});
    // True once the answers up to number `answer` are safe: their journal line written and
    // synced, or committed to the database; or, when neither could take them, kept in memory
    // with the window saying so. An answer is shown as answered only then.
    bool kept(std::uint64_t answer) const;
    // The number of the last answer recorded (0 before the first).
    std::uint64_t recorded() const { return next_token_; }

    // Closes this history and moves its file aside (progress.db.historia-<stamp>, with its -wal
    // and -shm), then starts a fresh one, on the writer thread: answers recorded before go to the
    // old file, those after to the fresh one. The counts start at zero at once.
    void startAfresh(std::int64_t now_ms);
    // Where the old history went, once the writer has moved it ("" before, or when it could not:
    // then resetProblem() says why); taken once.
    std::optional<std::string> takeReset(std::string& problem);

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
    // Appends the entries [journaled_, count) of unwritten_ to this process's journal, in the
    // first folder that takes them; true when it did. Writer thread.
    bool appendJournal(std::size_t count);
    // Marks the entries up to `count` as kept (see kept()); writer thread.
    void markKept(std::size_t count);
    // Writes the first `count` entries of unwritten_ to the database in small transactions,
    // journaling answers that arrive meanwhile; false at the first failure. Writer thread.
    bool writeFront(ProgressDb& db, std::size_t count, std::size_t& done);
    // The answers of journals left by processes that are gone; writer thread.
    std::vector<PendingAnswer> adoptJournals();
    // Removes the journals taken in, once all their answers are written.
    void dropAdopted();
    // The sessions whose journals are in the journal folders (this one's too).
    std::set<std::string> journalSessions() const;
    // Empties this process's journals once everything in them is in the database.
    void emptyOwnJournals();
    void finish();
    // The reset asked for by startAfresh(); writer thread.
    void moveAside(ProgressDb& db, std::int64_t now_ms);

    const std::string path_;
    const std::string journal_;
    const ProgressStoreOptions options_;
    std::string session_; // the first part of this session's answer tokens
    std::uint64_t next_token_ = 0;
    std::vector<std::string> journal_folders_; // the database's folder, then the fallbacks

    // Main thread only.
    std::map<std::string, AnswerCounts> session_counts_;
    std::optional<std::map<std::string, AnswerCounts>> start_counts_;
    bool start_taken_ = false;
    bool journals_read_ = false;          // guarded
    std::set<std::string> session_items_; // items this session's answers scheduled

    mutable std::mutex mutex_;
    std::condition_variable wake_;        // the writer: answers, stop
    std::condition_variable started_;     // waitForStart
    std::condition_variable work_;        // the statistics worker
    std::deque<PendingAnswer> unwritten_; // oldest first; guarded, as is everything below
    std::int64_t front_ = 0;              // the place of its first entry among all it ever held
    std::optional<StartState> start_;
    std::uint64_t kept_ = 0; // this session's answers kept (see kept())
    std::string journal_path_;
    // startAfresh(): the answers before it belong to the old file.
    std::optional<std::int64_t> reset_ms_;
    std::size_t reset_before_ = 0;
    std::optional<std::string> reset_done_;
    std::string reset_problem_;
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
    std::size_t adopted_ = 0;   // entries at the front from journals of ended processes
    struct Adopted {
        std::string path;
        int fd = -1; // locked while it is being taken in
        std::set<std::string> sessions;
        std::size_t answers = 0;
    };
    std::vector<Adopted> adopted_files_;
    int journal_fd_ = -1;                   // this process's journal, locked
    std::vector<std::string> own_journals_; // every journal this process wrote to
    std::vector<int> earlier_fds_;          // journals left for another, still locked
    std::string journal_problem_;           // why the database's folder refused the journal

    std::thread writer_;
    std::thread statistics_;
};
