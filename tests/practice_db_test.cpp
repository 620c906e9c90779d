// The progress database on a scratch folder: rows and schedules written and read back, a writer
// killed mid-write, damaged files moved aside, and the statistics computed from the rows.
#include "menu_fixtures.hpp"
#include "practice/journal.hpp"
#include "practice/progress_db.hpp"
#include "practice/progress_store.hpp"
#include "practice/statistics.hpp"
#include "ui/notices.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t T0 = 1797588930000; // 2026-12-18T10:15:30Z
constexpr std::int64_t DAY = 24 * 3600'000LL;

AttemptRecord row(std::int64_t at, const std::string& item, const std::string& target, bool correct,
                  double seconds, int misses = 0) {
    AttemptRecord r;
    r.at = utc_iso8601(at);
    r.item = item;
    r.target = target;
    r.correct = correct;
    r.seconds = seconds;
    r.misses = misses;
    return r;
}

// The columns of a table, read with SQLite directly, as another tool would see the file.
std::vector<std::string> columns(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    std::vector<std::string> names;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr);
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return names;
}

} // namespace

TEST(ProgressDb, AnswersAndSchedulesSurviveReopening) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    EXPECT_EQ(utc_iso8601(T0), "2026-12-18T10:15:30Z");
    const std::vector<AttemptRecord> rows = {
        row(T0, "G:7:1", "G7/B", true, 2.4),
        row(T0 + 5000, "C:dur:0", "C", false, 7.25, 2),
        row(T0 + 9000, "G:7:1", "G7/B", true, 1.5),
        row(T0 + 12000, "A:m:0", "Am", true, 3.0),
    };
    AttemptRecord progression = row(T0 + 15000, "", "IV", true, 1.0);
    progression.kind = "progresja";
    progression.numeral = "IV";
    progression.key_name = "C-dur";
    {
        ProgressDb db(path, T0);
        EXPECT_TRUE(db.persistent());
        ItemSchedule schedule{1, T0, 0, T0};
        for (const AttemptRecord& r : rows) {
            schedule.reviews += 1;
            schedule.box = r.correct ? 2 : 1;
            ASSERT_TRUE(db.recordAnswer(r, schedule, T0));
        }
        ASSERT_TRUE(db.recordAnswer(progression, schedule, T0));
    }
    ProgressDb db(path, T0);
    EXPECT_EQ(db.movedAside(), "");
    EXPECT_EQ(db.attempts(), rows);
    EXPECT_EQ(db.attempts("progresja"), std::vector<AttemptRecord>{progression});
    const auto schedules = db.schedules();
    ASSERT_EQ(schedules.size(), 4u); // three chords and the progression row's empty item
    EXPECT_EQ(schedules.at("G:7:1"), (ItemSchedule{2, T0, 3, T0}));
    EXPECT_EQ(schedules.at("C:dur:0"), (ItemSchedule{1, T0, 2, T0}));
    EXPECT_EQ(db.counts(), (AnswerCounts{4, 3, 2}));
    EXPECT_EQ(db.integrityCheck(), "ok");
    for (const char* column :
         {"at", "target", "correct", "seconds", "misses", "kind", "item", "numeral", "key_name"}) {
        const auto names = columns(path, "attempts");
        EXPECT_NE(std::find(names.begin(), names.end(), column), names.end()) << column;
    }
    EXPECT_TRUE(fs::exists(path + "-wal")); // WAL mode while open
}

TEST(ProgressDb, ProgressionAnswersKeepNoScheduleAndCountApart) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    ProgressDb db(path, T0);
    ASSERT_TRUE(db.recordAnswer(row(T0, "C:dur:0", "C", false, 3.0, 1), {1, T0, 1, T0}, T0));
    std::vector<AttemptRecord> progression;
    for (const auto& [item, target, correct] : {std::tuple{"ii-V-I:1", "Gm", true},
                                                {"ii-V-I:2", "C", false},
                                                {"ii-V-I:3", "F", true},
                                                {"I-IV-V-I:1", "F", true}}) {
        AttemptRecord r = row(T0 + 1000, item, target, correct, 1.5, correct ? 0 : 1);
        r.kind = "progresja";
        r.numeral = "V";
        r.key_name = "F-dur";
        progression.push_back(r);
        ASSERT_TRUE(db.recordAnswer(r, T0));
    }
    EXPECT_EQ(db.attempts("progresja"), progression);
    EXPECT_EQ(db.schedules().size(), 1u);
    EXPECT_EQ(db.counts(), (AnswerCounts{1, 0, 0}));
    EXPECT_EQ(db.counts("progresja"), (AnswerCounts{4, 3, 2}));
}

// A child writes answers in a loop and reports each committed one through a pipe; it is killed
// at varying points, and after each kill the file opens whole with every reported answer.
TEST(ProgressDb, AWriterKilledMidWriteLosesNothingCommitted) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    int next_answer = 0;
    for (int kill_after : {1, 3, 17, 40, 90}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int first = next_answer;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            ProgressDb db(path, T0);
            for (int i = first;; ++i) {
                const AttemptRecord r = row(T0 + i, "C:dur:0", "C", true, i / 10.0, i);
                if (!db.recordAnswer(r, ItemSchedule{1, T0 + i, i, T0 + i}, T0))
                    _exit(2);
                if (write(fds[1], &i, sizeof i) != sizeof i)
                    _exit(3);
            }
        }
        close(fds[1]);
        std::set<int> reported;
        int value = 0;
        while (static_cast<int>(reported.size()) < kill_after &&
               read(fds[0], &value, sizeof value) == sizeof value)
            reported.insert(value);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        // Answers reported between the last read and the kill.
        while (read(fds[0], &value, sizeof value) == sizeof value)
            reported.insert(value);
        close(fds[0]);

        auto console = std::make_unique<ConsoleCapture>();
        ProgressDb db(path, T0);
        EXPECT_EQ(console->err(), "");
        ASSERT_EQ(db.movedAside(), "");
        EXPECT_EQ(db.integrityCheck(), "ok");
        std::set<int> stored;
        for (const AttemptRecord& r : db.attempts())
            stored.insert(r.misses);
        for (int answer : reported)
            EXPECT_TRUE(stored.count(answer)) << "answer " << answer << " lost";
        ASSERT_FALSE(stored.empty());
        next_answer = *stored.rbegin() + 1;
    }
}

TEST(ProgressDb, ADamagedFileIsMovedAsideAndAFreshOneWorks) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    std::string garbage(8192, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
    write_bytes(path, garbage);
    write_bytes(path + "-wal", "not a log");

    auto console = std::make_unique<ConsoleCapture>();
    ProgressDb db(path, T0);
    const std::string err = console->err();
    const std::string aside = path + ".uszkodzony-20261218T101530Z";
    EXPECT_EQ(db.movedAside(), aside);
    EXPECT_EQ(err.find("[Cwiczenia] Uszkodzona lub nieczytelna baza postepow " + path), 0u);
    EXPECT_NE(err.find(aside), std::string::npos) << err;
    EXPECT_EQ(read_bytes<std::string>(aside), garbage);
    EXPECT_EQ(read_bytes<std::string>(aside + "-wal"), "not a log");
    EXPECT_TRUE(db.persistent());
    ASSERT_TRUE(db.recordAnswer(row(T0, "C:dur:0", "C", true, 1.0), {2, T0, 1, T0}, T0));
    EXPECT_EQ(db.attempts().size(), 1u);
    EXPECT_EQ(db.integrityCheck(), "ok");

    // A database of another program, with an attempts table of other columns, is set aside
    // too, under a second name.
    const std::string other = (dir.path() / "other.db").string();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(other.c_str(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE attempts (x INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    fs::copy_file(other, aside + "x");
    console = std::make_unique<ConsoleCapture>();
    ProgressDb foreign(other, T0);
    console->err();
    EXPECT_EQ(foreign.movedAside(), other + ".uszkodzony-20261218T101530Z");
    EXPECT_TRUE(foreign.persistent());
    EXPECT_EQ(foreign.counts(), AnswerCounts{});
}

// Busy, unreachable or not a file: the file is left exactly as it is, and the reason given.
TEST(ProgressDb, OnlyADamagedFileIsMovedAside) {
    struct Case {
        const char* name;
        // Makes `path` as the case needs it; what it returns is held until the open is done.
        std::function<std::shared_ptr<void>(const std::string& path)> make;
        bool open;
        const char* problem;
    };
    const auto rollback_journal_locked = [](const std::string& path) -> std::shared_ptr<void> {
        // A file of ours in the rollback journal mode (as another tool may leave it), with a
        // writer holding its exclusive lock: even reading waits.
        { ProgressDb(path, T0).recordAnswer(row(T0, "C:dur:0", "C", true, 1.0), T0); }
        sqlite3* raw = nullptr;
        sqlite3_open(path.c_str(), &raw);
        sqlite3_exec(raw,
                     "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; UPDATE attempts SET misses = 0",
                     nullptr, nullptr, nullptr);
        return std::shared_ptr<void>(raw, [](void* db) {
            sqlite3_exec(static_cast<sqlite3*>(db), "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(static_cast<sqlite3*>(db));
        });
    };
    const Case cases[] = {
        {"locked by another writer", rollback_journal_locked, false, "baza zablokowana"},
        {"a link to a drive not mounted",
         [](const std::string& path) {
             fs::create_symlink("/nonexistent-drive/sorvena/progress.db", path);
             return std::shared_ptr<void>();
         },
         false, "plik nieosiągalny"},
        {"a folder in its place",
         [](const std::string& path) {
             fs::create_directory(path);
             return std::shared_ptr<void>();
         },
         false, "plik nieosiągalny"},
        {"WAL file with a writer holding its lock",
         [](const std::string& path) -> std::shared_ptr<void> {
             { ProgressDb(path, T0).recordAnswer(row(T0, "C:dur:0", "C", true, 1.0), T0); }
             sqlite3* raw = nullptr;
             sqlite3_open(path.c_str(), &raw);
             sqlite3_exec(raw, "BEGIN EXCLUSIVE; UPDATE attempts SET misses = 0", nullptr, nullptr,
                          nullptr);
             return std::shared_ptr<void>(raw, [](void* db) {
                 sqlite3_exec(static_cast<sqlite3*>(db), "ROLLBACK", nullptr, nullptr, nullptr);
                 sqlite3_close(static_cast<sqlite3*>(db));
             });
         },
         true, ""}, // readers are not blocked in WAL mode: the history opens and is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = (dir.path() / "progress.db").string();
        const auto held = c.make(path);
        const auto before = fs::symlink_status(path).type();
        auto console = std::make_unique<ConsoleCapture>();
        ProgressDb db(path, T0, true, 50);
        const std::string err = console->err();
        EXPECT_EQ(db.persistent(), c.open);
        EXPECT_EQ(db.problem(), c.problem);
        EXPECT_EQ(db.movedAside(), "");
        EXPECT_EQ(fs::symlink_status(path).type(), before) << "the file itself is left alone";
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find("uszkodzony"), std::string::npos);
        if (c.open) {
            EXPECT_EQ(db.counts(), (AnswerCounts{1, 1, 1}));
        } else {
            EXPECT_NE(err.find("[Cwiczenia] Baza postepow " + path + " jest niedostepna ("),
                      std::string::npos)
                << err;
        }
    }
}

// A file written before the totals table existed: its counts are taken from the rows once, and
// the trigger keeps them as the rows' own query would count them.
TEST(ProgressDb, TotalsAddedToAnOlderFileMatchTheRows) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const char* sql = R"sql(
            CREATE TABLE attempts (id INTEGER PRIMARY KEY, at TEXT NOT NULL,
                kind TEXT NOT NULL DEFAULT 'akord', item TEXT NOT NULL, target TEXT NOT NULL,
                correct INTEGER NOT NULL, seconds REAL NOT NULL, misses INTEGER NOT NULL,
                numeral TEXT, key_name TEXT);
            CREATE INDEX attempts_by_time ON attempts(kind, at);
            CREATE TABLE schedule (item TEXT PRIMARY KEY, box INTEGER NOT NULL,
                due_ms INTEGER NOT NULL, reviews INTEGER NOT NULL, last_ms INTEGER NOT NULL);
            PRAGMA user_version = 1;
            INSERT INTO attempts (at, kind, item, target, correct, seconds, misses) VALUES
                ('2026-12-01T10:00:00Z', 'akord', 'C:dur:0', 'C', 1, 1.0, 0),
                ('2026-12-01T10:00:01Z', 'progresja', 'ii-V-I:1', 'Dm', 0, 1.0, 1),
                ('2026-12-01T10:00:02Z', 'akord', 'C:dur:0', 'C', 0, 1.0, 1),
                ('2026-12-01T10:00:03Z', 'akord', 'A:m:0', 'Am', 1, 1.0, 0),
                ('2026-12-01T10:00:04Z', 'progresja', 'ii-V-I:2', 'G', 1, 1.0, 0),
                ('2026-12-01T10:00:05Z', 'akord', 'A:m:0', 'Am', 1, 1.0, 0);
        )sql";
        ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    ProgressDb db(path, T0);
    ASSERT_TRUE(db.persistent());
    EXPECT_EQ(db.counts(), (AnswerCounts{4, 3, 2}));
    EXPECT_EQ(db.counts("progresja"), (AnswerCounts{2, 1, 1}));
    const std::vector<std::pair<bool, AnswerCounts>> steps = {
        {true, {5, 4, 3}}, {false, {6, 4, 0}}, {true, {7, 5, 1}}};
    for (const auto& [correct, expected] : steps) {
        ASSERT_TRUE(db.recordAnswer(row(T0, "G:7:1", "G7/B", correct, 2.0), {1, T0, 1, T0}, T0));
        EXPECT_EQ(db.counts(), expected);
        EXPECT_EQ(db.startState().counts.at("akord"), expected);
    }
    EXPECT_EQ(db.counts("progresja"), (AnswerCounts{2, 1, 1}));
    EXPECT_EQ(db.integrityCheck(), "ok");

    // The file gained the change's columns: its old rows read without figures, a new row keeps
    // them, and the file opens again as it is now, its rows kept.
    const std::vector<std::string> figures{"tempo_bpm", "offset_ms", "voice_distance",
                                           "voice_least"};
    std::vector<std::string> all = columns(path, "attempts");
    ASSERT_GE(all.size(), figures.size());
    EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()), figures);
    AttemptRecord change = row(T0, "ii-V-I:3", "C", true, 1.5);
    change.kind = "progresja";
    change.numeral = "I";
    change.key_name = "C-dur";
    change.tempo_bpm = 90;
    change.offset_ms = -20;
    change.voice_distance = 5;
    change.voice_least = 3;
    ASSERT_TRUE(db.recordAnswer(change, T0));
    const auto check_rows = [&](ProgressDb& opened) {
        const std::vector<AttemptRecord> rows = opened.attempts("progresja");
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].tempo_bpm, std::nullopt);
        EXPECT_EQ(rows[0].voice_distance, std::nullopt);
        EXPECT_EQ(rows[2], change);
    };
    check_rows(db);
    ProgressDb again(path, T0 + 1);
    ASSERT_TRUE(again.persistent());
    EXPECT_EQ(again.movedAside(), "");
    check_rows(again);
}

namespace {

// Waits (a generous deadline, never a timed assertion) until `done`.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The whole start state, the journals of ended processes taken in too.
bool take_start(ProgressStore& store, std::map<std::string, ItemSchedule>& schedules) {
    if (!store.waitForStart(20'000) || !eventually([&] { return store.startComplete(); }))
        return false;
    store.takeStart(schedules);
    return true;
}

// Quick retries, and the journal's fallback folders inside the test's own folder (never the
// working folder or the temporary folder, which other tests and programs share).
ProgressStoreOptions quick(const fs::path& dir, std::vector<std::string> fallbacks = {}) {
    if (fallbacks.empty())
        fallbacks = {(dir / "working").string(), (dir / "temporary").string()};
    for (const std::string& folder : fallbacks) {
        std::error_code ec; // a file put there by the test stays
        fs::create_directories(folder, ec);
    }
    return {50, 20, fallbacks};
}

std::vector<std::string> targets(const std::vector<AttemptRecord>& rows) {
    std::vector<std::string> result;
    for (const AttemptRecord& r : rows)
        result.push_back(r.target);
    return result;
}

// Another program's writer holding the lock of a WAL database until release().
class WriteLock {
public:
    explicit WriteLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        // The store may be writing at its start (forgetting old tokens): wait for it.
        sqlite3_busy_timeout(db_, 20'000);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~WriteLock() { release(); }
    void release() {
        if (db_ != nullptr) {
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
        }
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

std::size_t lines_in(const std::string& path) {
    const std::string text = fs::exists(path) ? read_bytes<std::string>(path) : std::string();
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// Answers given while another program holds the write lock wait (in memory and in the journal)
// without holding up the caller, show in the window and the statistics, and are all written, in
// order, once the lock is gone.
TEST(ProgressStore, ALockedDatabaseKeepsEveryAnswerInOrder) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    {
        ProgressDb(path, T0).recordAnswer(row(T0, "C:dur:0", "first", true, 1.0), {2, T0, 1, T0},
                                          T0);
    }
    WriteLock lock(path);
    auto console = std::make_unique<ConsoleCapture>();
    ProgressStore store(path, T0, quick(dir.path()));
    ASSERT_TRUE(store.waitForStart(20'000));
    std::map<std::string, ItemSchedule> schedules;
    ASSERT_TRUE(store.takeStart(schedules));
    EXPECT_EQ(schedules.size(), 1u);
    std::vector<std::string> given = {"first"};
    for (int i = 0; i < 5; ++i) {
        given.push_back("answer " + std::to_string(i));
        store.recordAnswer(row(T0 + i, "C:dur:0", given.back(), i != 2, 1.0 + i), ItemSchedule{});
    }
    EXPECT_EQ(store.counts("akord"), (AnswerCounts{6, 5, 2}));
    ASSERT_TRUE(eventually([&] {
        return store.notice() == "Historia czeka (5 odp.): baza zablokowana";
    })) << store.notice();
    // Every answer is journaled (the notice may come after a write of the first few).
    std::string journal;
    EXPECT_TRUE(eventually([&] {
        journal = store.journal();
        return !journal.empty() && lines_in(journal) == 5u;
    }));
    EXPECT_EQ(journal.rfind(ProgressStore::journalPath(path) + "-", 0), 0u) << journal;
    EXPECT_EQ(ProgressDb(path, T0, false, 0).attempts().size(), 1u);
    // The statistics count the waiting answers too.
    store.requestStatistics("akord", T0);
    ASSERT_TRUE(eventually([&] { return store.settled() || store.waiting() > 0; }));
    PracticeStats stats;
    ProgressionStatistics progressions;
    ASSERT_TRUE(eventually([&] { return store.takeStatistics(stats, progressions); }));
    EXPECT_EQ(stats.answers, 6);

    lock.release();
    ASSERT_TRUE(eventually([&] { return store.waiting() == 0; }));
    // The writer clears its problem just after the last answer leaves the queue.
    EXPECT_TRUE(eventually([&] { return store.notice().empty(); })) << store.notice();
    EXPECT_EQ(targets(ProgressDb(path, T0).attempts()), given);
    EXPECT_EQ(lines_in(journal), 0u) << "emptied once its answers are written";
    EXPECT_EQ(ProgressDb(path, T0).counts(), (AnswerCounts{6, 5, 2}));
    const std::string err = console->err();
    EXPECT_NE(err.find("[Cwiczenia] Nie udalo sie zapisac odpowiedzi w " + path +
                       " (baza zablokowana przez inny program"),
              std::string::npos)
        << err;
}

// A session that ends while its answers wait leaves them in the journal; the next start counts
// them, writes them once, and a journal found again after that (a crash between the commit and
// its removal) adds nothing twice. A line cut short is skipped.
TEST(ProgressStore, NothingIsLostOrDoubledAcrossARestartWithAJournal) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    std::string journal;
    {
        ProgressDb(path, T0).recordAnswer(row(T0, "C:dur:0", "stored", true, 1.0), {2, T0, 1, T0},
                                          T0);
    }
    auto console = std::make_unique<ConsoleCapture>();
    {
        WriteLock lock(path);
        ProgressStore store(path, T0, quick(dir.path()));
        ASSERT_TRUE(store.waitForStart(20'000));
        store.recordAnswer(row(T0 + 1, "A:m:0", "Am", false, 2.0, 1),
                           ItemSchedule{1, T0 + 1, 1, T0});
        AttemptRecord progression = row(T0 + 2, "ii-V-I:1", "Dm", true, 1.5);
        progression.kind = "progresja";
        progression.numeral = "ii";
        progression.key_name = "C-dur";
        progression.tempo_bpm = 72;
        progression.offset_ms = -15;
        progression.voice_distance = 4;
        progression.voice_least = 2;
        // A progression's schedule is its own item's, not the row's.
        store.recordAnswer(progression, ItemSchedule{1, T0 - 2500, 1, T0 + 2}, "ii-V-I@C-dur");
        store.recordAnswer(row(T0 + 3, "A:m:0", "Am", true, 1.0),
                           ItemSchedule{2, T0 + 9, 2, T0 + 3});
        ASSERT_TRUE(eventually([&] {
            journal = store.journal();
            return !journal.empty() && lines_in(journal) == 3;
        }));
    } // ends while the lock is held
    ASSERT_EQ(lines_in(journal), 3u);
    const std::string kept = read_bytes<std::string>(journal);

    const auto restart = [&] {
        ProgressStore store(path, T0, quick(dir.path()));
        EXPECT_TRUE(store.waitForStart(20'000));
        std::map<std::string, ItemSchedule> schedules;
        EXPECT_TRUE(take_start(store, schedules));
        EXPECT_EQ(schedules.at("A:m:0"), (ItemSchedule{2, T0 + 9, 2, T0 + 3}));
        EXPECT_EQ(schedules.at("ii-V-I@C-dur"), (ItemSchedule{1, T0 - 2500, 1, T0 + 2}));
        EXPECT_FALSE(schedules.count("ii-V-I:1"));
        EXPECT_TRUE(eventually([&] { return store.waiting() == 0; }));
        return store.counts("akord");
    };
    EXPECT_EQ(restart(), (AnswerCounts{3, 2, 1}));
    EXPECT_FALSE(fs::exists(journal));
    ProgressDb db(path, T0);
    EXPECT_EQ(targets(db.attempts()), (std::vector<std::string>{"stored", "Am", "Am"}));
    ASSERT_EQ(db.attempts("progresja").size(), 1u);
    EXPECT_EQ(db.attempts("progresja")[0].key_name, "C-dur");
    // The change's figures came through the journal too.
    EXPECT_EQ(db.attempts("progresja")[0].tempo_bpm, 72);
    EXPECT_EQ(db.attempts("progresja")[0].offset_ms, -15);
    EXPECT_EQ(db.attempts("progresja")[0].voice_distance, 4);
    EXPECT_EQ(db.attempts("progresja")[0].voice_least, 2);
    EXPECT_EQ(db.schedules().at("A:m:0"), (ItemSchedule{2, T0 + 9, 2, T0 + 3}));
    EXPECT_EQ(db.schedules().at("ii-V-I@C-dur"), (ItemSchedule{1, T0 - 2500, 1, T0 + 2}));
    EXPECT_EQ(db.schedules().size(), 3u);

    write_bytes(journal, kept + "{\"token\":\"cut-sh");
    EXPECT_EQ(restart(), (AnswerCounts{3, 2, 1}));
    EXPECT_EQ(ProgressDb(path, T0).attempts().size(), 3u) << "nothing written twice";
    EXPECT_FALSE(fs::exists(journal));
    // The line cut short is kept aside, not deleted.
    EXPECT_EQ(read_bytes<std::string>(journal + ".nieczytelne"), "{\"token\":\"cut-sh\n");
    EXPECT_NE(console->err().find("1 wierszy nie jest odpowiedziami; odlozono je do " + journal +
                                  ".nieczytelne"),
              std::string::npos);
}

// A folder that does not exist yet (a drive not mounted), and no fallback folder that takes the
// journal: the answers wait in memory and reach the file once it can be made.
TEST(ProgressStore, AnUnreachableFileTakesTheAnswersWhenItCanBeMade) {
    ScratchDir dir;
    const fs::path folder = dir.path() / "drive";
    const std::string path = (folder / "progress.db").string();
    auto console = std::make_unique<ConsoleCapture>();
    ProgressStoreOptions options = quick(dir.path());
    options.fallback_folders = {(dir.path() / "nowhere").string()};
    ProgressStore store(path, T0, options);
    ASSERT_TRUE(store.waitForStart(20'000));
    EXPECT_EQ(store.notice(), "Historia niedostępna: plik nieosiągalny");
    store.recordAnswer(row(T0, "C:dur:0", "C", true, 1.0), ItemSchedule{2, T0, 1, T0});
    store.recordAnswer(row(T0 + 1, "D:dur:0", "D", true, 1.0), ItemSchedule{2, T0, 1, T0});
    EXPECT_EQ(store.counts("akord"), (AnswerCounts{2, 2, 2}));
    ASSERT_TRUE(eventually([&] {
        return store.notice() == "Historia czeka (2 odp., w pamięci): plik nieosiągalny";
    })) << store.notice();
    fs::create_directory(folder);
    ASSERT_TRUE(eventually([&] { return store.waiting() == 0; }));
    EXPECT_EQ(store.notice(), "");
    EXPECT_EQ(targets(ProgressDb(path, T0).attempts()), (std::vector<std::string>{"C", "D"}));
    console->err();
}

// A full disk, on a small tmpfs of the test's own where it may mount one.
TEST(ProgressStore, AFullDiskKeepsTheAnswersUntilThereIsRoom) {
    ScratchDir dir;
    const fs::path mount_point = dir.path() / "small";
    fs::create_directory(mount_point);
    const std::string command =
        "mount -t tmpfs -o size=2m sorvena-test " + mount_point.string() + " 2>/dev/null";
    if (geteuid() != 0 || std::system(command.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root and mount rights)";
    struct Unmount {
        std::string at;
        ~Unmount() {
            if (std::system(("umount " + at).c_str()) != 0)
                ADD_FAILURE() << "cannot unmount " << at;
        }
    } unmount{mount_point.string()};
    const std::string path = (mount_point / "progress.db").string();
    auto console = std::make_unique<ConsoleCapture>();
    ProgressStore store(path, T0, quick(dir.path()));
    ASSERT_TRUE(store.waitForStart(20'000));
    store.recordAnswer(row(T0, "C:dur:0", "before", true, 1.0), ItemSchedule{2, T0, 1, T0});
    ASSERT_TRUE(eventually([&] { return store.waiting() == 0; }));

    // Fill every byte left.
    const std::string filler = (mount_point / "filler").string();
    {
        std::FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
    }
    std::vector<std::string> given = {"before"};
    for (int i = 0; i < 40; ++i) {
        given.push_back("full " + std::to_string(i) + std::string(200, '.'));
        store.recordAnswer(row(T0 + i, "C:dur:0", given.back(), true, 1.0),
                           ItemSchedule{2, T0, 1, T0});
    }
    ASSERT_TRUE(eventually([&] { return store.notice().find("Historia czeka") == 0; }))
        << store.notice();
    fs::remove(filler);
    ASSERT_TRUE(eventually([&] { return store.waiting() == 0; })) << store.notice();
    EXPECT_EQ(targets(ProgressDb(path, T0).attempts()), given);
    EXPECT_NE(console->err().find("brak miejsca na dysku"), std::string::npos);
}

// The notice the window shows now.
std::string window_notice() {
    DrawList list;
    add_notice(list, 0);
    std::string text;
    for (const DrawCommand& c : list)
        text += c.text;
    return text;
}

// The data folder cannot take the journal: a file where its folder should be, or XDG_DATA_HOME
// naming a file. The answers wait in the working folder, else in the temporary folder; the
// console and the window say where; the next start with a usable folder takes them in.
TEST(ProgressStore, AnswersTheDataFolderCannotTakeWaitInAFallbackForTheNextStart) {
    struct Case {
        const char* name;
        bool xdg;            // the path from XDG_DATA_HOME naming a file
        bool working_usable; // else a file stands where the working folder is
    };
    for (const Case& c :
         {Case{"a file where the folder is", false, true}, Case{"XDG_DATA_HOME a file", true, true},
          Case{"the working folder refuses too", false, false}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path blocked = dir.path() / "data";
        write_bytes(blocked, "not a folder");
        std::string path = (blocked / "progress.db").string();
        if (c.xdg) {
            const char* before = std::getenv("XDG_DATA_HOME");
            const std::string saved = before ? before : "";
            setenv("XDG_DATA_HOME", blocked.c_str(), 1);
            path = default_progress_db_path();
            before ? setenv("XDG_DATA_HOME", saved.c_str(), 1) : unsetenv("XDG_DATA_HOME");
            EXPECT_EQ(path, (blocked / "sorvena" / "progress.db").string());
        }
        const fs::path working = dir.path() / "working";
        const fs::path temporary = dir.path() / "temporary";
        if (!c.working_usable)
            write_bytes(working, "a file");
        const fs::path expected = c.working_usable ? working : temporary;
        const ProgressStoreOptions options = quick(dir.path());
        std::vector<std::string> given;
        std::string journal;
        auto console = std::make_unique<ConsoleCapture>();
        {
            ProgressStore store(path, T0, options);
            ASSERT_TRUE(store.waitForStart(20'000));
            for (int i = 0; i < 3; ++i) {
                given.push_back("kept " + std::to_string(i));
                const std::uint64_t n = store.recordAnswer(
                    row(T0 + i, "C:dur:0", given.back(), true, 1.0), ItemSchedule{2, T0, 1, T0});
                ASSERT_TRUE(eventually([&] { return store.kept(n); }));
            }
            journal = store.journal();
            EXPECT_EQ(journal.rfind((expected / "progress.db.oczekujace-").string(), 0), 0u)
                << journal;
            EXPECT_EQ(lines_in(journal), 3u);
            EXPECT_EQ(store.notice(), "Historia czeka (3 odp.): plik nieosiągalny");
            EXPECT_NE(window_notice().find(journal), std::string::npos) << window_notice();
        }
        const std::string out = console->out();
        EXPECT_NE(out.find("[Cwiczenia] 3 odpowiedzi czeka w " + journal +
                           "; nastepne uruchomienie zapisze je w " + path + "."),
                  std::string::npos)
            << out;
        EXPECT_NE(console->err().find("nie przyjal dziennika"), std::string::npos);
        ASSERT_EQ(lines_in(journal), 3u);

        // The folder put right: the next start counts them at once and writes them.
        fs::remove(blocked);
        fs::create_directories(fs::path(path).parent_path());
        console = std::make_unique<ConsoleCapture>();
        {
            ProgressStore store(path, T0, options);
            ASSERT_TRUE(store.waitForStart(20'000));
            std::map<std::string, ItemSchedule> schedules;
            EXPECT_TRUE(take_start(store, schedules));
            EXPECT_EQ(store.counts("akord"), (AnswerCounts{3, 3, 3}));
            EXPECT_EQ(schedules.at("C:dur:0"), (ItemSchedule{2, T0, 1, T0}));
            ASSERT_TRUE(eventually([&] { return store.waiting() == 0; }));
        }
        EXPECT_EQ(targets(ProgressDb(path, T0).attempts()), given);
        EXPECT_FALSE(fs::exists(journal));
        console->out();
    }
}

// A data folder that is read-only (a tmpfs remounted read-only as root, else a folder without
// write permission): the history there is still read, the answers wait in the fallback, and
// once the folder can be written again they reach the file.
TEST(ProgressStore, AReadOnlyFolderIsStillReadAndItsAnswersWait) {
    ScratchDir dir;
    const fs::path folder = dir.path() / "data";
    fs::create_directory(folder);
    const bool root = geteuid() == 0;
    const std::string mount =
        "mount -t tmpfs -o size=4m sorvena-test " + folder.string() + " 2>/dev/null";
    if (root && std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "root, and cannot mount a tmpfs here: chmod would not stop root";
    struct Restore {
        std::string at;
        bool root;
        ~Restore() {
            if (!root)
                fs::permissions(at, fs::perms::owner_all);
            else if (std::system(("umount " + at).c_str()) != 0)
                ADD_FAILURE() << "could not unmount " << at;
        }
    } restore{folder.string(), root};
    const auto set_read_only = [&](bool read_only) {
        if (root)
            return std::system(("mount -o remount," + std::string(read_only ? "ro " : "rw ") +
                                folder.string())
                                   .c_str()) == 0;
        fs::permissions(folder, read_only ? fs::perms::owner_read | fs::perms::owner_exec
                                          : fs::perms::owner_all);
        return true;
    };
    const std::string path = (folder / "progress.db").string();
    {
        ProgressDb db(path, T0);
        ASSERT_TRUE(db.recordAnswer(row(T0, "C:dur:0", "old", true, 1.0), {3, T0 + 5, 4, T0}, T0));
    }
    ASSERT_TRUE(set_read_only(true));
    auto console = std::make_unique<ConsoleCapture>();
    ProgressStore store(path, T0, quick(dir.path()));
    ASSERT_TRUE(store.waitForStart(20'000));
    std::map<std::string, ItemSchedule> schedules;
    ASSERT_TRUE(store.takeStart(schedules));
    EXPECT_EQ(schedules.at("C:dur:0"), (ItemSchedule{3, T0 + 5, 4, T0}));
    EXPECT_EQ(store.counts("akord"), (AnswerCounts{1, 1, 1}));
    const std::uint64_t n =
        store.recordAnswer(row(T0 + 1, "D:dur:0", "new", true, 1.0), ItemSchedule{2, T0, 1, T0});
    ASSERT_TRUE(eventually([&] { return store.kept(n); }));
    EXPECT_EQ(store.journal().rfind((dir.path() / "working").string(), 0), 0u);
    ASSERT_TRUE(eventually([&] { return store.notice().find("Historia czeka (1 odp.)") == 0; }))
        << store.notice();
    ASSERT_TRUE(set_read_only(false));
    ASSERT_TRUE(eventually([&] { return store.waiting() == 0; })) << store.notice();
    EXPECT_EQ(targets(ProgressDb(path, T0).attempts()), (std::vector<std::string>{"old", "new"}));
    console->err();
}

// Two copies of the program on one history, each with its journal: while another program holds
// the lock, one copy ends (its process gone) and the other writes its own answers once the
// lock is gone without touching the first one's journal; the next start takes that one in.
// A journal whose process still runs (locked) is left to it.
TEST(ProgressStore, TwoWritersUnderALockLoseNothing) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    { ProgressDb created(path, T0); }
    const ProgressStoreOptions options = quick(dir.path());
    auto console = std::make_unique<ConsoleCapture>();
    WriteLock lock(path);
    auto first = std::make_unique<ProgressStore>(path, T0, options);
    ProgressStore second(path, T0, options);
    ASSERT_TRUE(first->waitForStart(20'000));
    ASSERT_TRUE(second.waitForStart(20'000));
    std::uint64_t n = 0;
    for (int i = 0; i < 3; ++i) {
        n = first->recordAnswer(row(T0 + i, "C:dur:0", "first " + std::to_string(i), true, 1.0),
                                ItemSchedule{2, T0, 1, T0});
        second.recordAnswer(row(T0 + i, "D:dur:0", "second " + std::to_string(i), true, 1.0),
                            ItemSchedule{2, T0, 1, T0});
    }
    ASSERT_TRUE(eventually([&] { return first->kept(n) && second.kept(n); }));
    const std::string first_journal = first->journal();
    ASSERT_NE(first_journal, second.journal());
    first.reset(); // ends while the lock is held
    ASSERT_EQ(lines_in(first_journal), 3u);

    // A third copy starting now leaves the second's journal alone: its process runs.
    lock.release();
    ASSERT_TRUE(eventually([&] { return second.waiting() == 0; }));
    EXPECT_EQ(lines_in(first_journal), 3u) << "the second copy removes only its own lines";
    EXPECT_EQ(ProgressDb(path, T0).attempts().size(), 3u);

    {
        // A live copy's journal, with a line in it, is not taken in by a start.
        const std::string alive = ProgressStore::journalPath(path) + "-alive";
        const int fd = ::open(alive.c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        write_bytes(alive,
                    journal_line({"alive-0", row(T0, "E:dur:0", "alive", true, 1.0), {}, {}}));
        {
            ProgressStore third(path, T0, options);
            ASSERT_TRUE(third.waitForStart(20'000));
            std::map<std::string, ItemSchedule> schedules;
            EXPECT_TRUE(take_start(third, schedules));
            ASSERT_TRUE(eventually([&] { return third.waiting() == 0; }));
            EXPECT_EQ(third.counts("akord").answers, 6);
        }
        EXPECT_TRUE(fs::exists(alive));
        ::close(fd);
        fs::remove(alive);
    }
    std::vector<std::string> got = targets(ProgressDb(path, T0).attempts());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"first 0", "first 1", "first 2", "second 0",
                                             "second 1", "second 2"}));
    EXPECT_FALSE(fs::exists(first_journal));
    console->out();
}

// A journal of another shape, or with values no answer has: its answers are taken in, every
// other line is kept aside beside it exactly as it was, and nothing is deleted.
TEST(ProgressStore, AForeignJournalIsKeptAsideLineByLine) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    const std::string good = journal_line(
        {"old-1", row(T0, "C:dur:0", "C", true, 1.5), ItemSchedule{2, T0 + 9, 1, T0}, {}});
    const std::string base = R"({"token":"old-2","at":"2026-12-18T10:15:30Z","kind":"akord",)"
                             R"("item":"C:dur:0","target":"C","correct":true,)";
    const std::vector<std::string> refused = {
        "hello, I am another program's log",
        R"(["token","old-3"])",
        base +
            R"("seconds":1.0,"misses":0,"schedule":{"box":99,"due_ms":1,"reviews":1,"last_ms":1}})",
        base + R"("seconds":-1.0,"misses":0})",
        base + R"("seconds":1.0,"misses":-2})",
        base +
            R"("seconds":1.0,"misses":0,"schedule":{"box":2,"due_ms":1e24,"reviews":1,"last_ms":1}})",
        base +
            R"("seconds":1.0,"misses":0,"schedule":{"box":2,"due_ms":-5,"reviews":1,"last_ms":1}})",
        base + R"("seconds":1.0,"misses":0,"tempo_bpm":1e300})",
        base +
            R"("seconds":1.0,"misses":0,"schedule":{"box":2,"due_ms":18446744073709551615,"reviews":1,"last_ms":1}})",
        base + R"("seconds":"1.0","misses":0})",
        R"({"token":"old-4","at":"2026-12-18T10:15:30Z")",
    };
    for (const std::string& line : refused)
        EXPECT_FALSE(parse_journal_line(line)) << line;
    std::string text = good;
    for (const std::string& line : refused)
        text += line + "\n";
    text.pop_back(); // the last line cut short, as a kill leaves it
    const std::string journal = ProgressStore::journalPath(path); // an older version's name
    write_bytes(journal, text);
    auto console = std::make_unique<ConsoleCapture>();
    {
        ProgressStore store(path, T0, quick(dir.path()));
        ASSERT_TRUE(store.waitForStart(20'000));
        std::map<std::string, ItemSchedule> schedules;
        EXPECT_TRUE(take_start(store, schedules));
        EXPECT_EQ(store.counts("akord"), (AnswerCounts{1, 1, 1}));
        ASSERT_TRUE(eventually([&] { return store.waiting() == 0; }));
    }
    EXPECT_EQ(targets(ProgressDb(path, T0).attempts()), std::vector<std::string>{"C"});
    EXPECT_EQ(ProgressDb(path, T0).schedules().at("C:dur:0"), (ItemSchedule{2, T0 + 9, 1, T0}));
    std::string aside;
    for (const std::string& line : refused)
        aside += line + "\n";
    EXPECT_EQ(read_bytes<std::string>(journal + ".nieczytelne"), aside);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_NE(console->err().find(std::to_string(refused.size()) +
                                  " wierszy nie jest odpowiedziami; odlozono je do " + journal +
                                  ".nieczytelne."),
              std::string::npos)
        << console->err();
}

// An answer is kept (and so shown) only once its line is on the disk: a writer process killed
// with SIGKILL right after it reported answers as kept loses none of them, here while another
// program holds the database's lock, so the journal alone has them.
TEST(ProgressStore, AKillRightAfterKeptLosesNoAnswer) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    { ProgressDb created(path, T0); }
    const ProgressStoreOptions options = quick(dir.path());
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "free");
        std::optional<WriteLock> lock;
        if (locked)
            lock.emplace(path);
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_fds[0]);
            ProgressStore store(path, T0, options);
            store.waitForStart(20'000);
            for (int i = 0;; ++i) {
                const std::uint64_t n = store.recordAnswer(
                    row(T0 + i, "C:dur:0", std::to_string(i), true, 1.0), ItemSchedule{});
                while (!store.kept(n))
                    std::this_thread::yield();
                const std::uint32_t kept = static_cast<std::uint32_t>(n);
                if (::write(pipe_fds[1], &kept, sizeof kept) != sizeof kept)
                    ::_exit(1);
            }
        }
        ::close(pipe_fds[1]);
        std::uint32_t confirmed = 0;
        while (confirmed < 25 && ::read(pipe_fds[0], &confirmed, sizeof confirmed) > 0) {
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(pipe_fds[0]);
        lock.reset();
        auto console = std::make_unique<ConsoleCapture>();
        {
            ProgressStore store(path, T0, options);
            ASSERT_TRUE(store.waitForStart(20'000));
            ASSERT_TRUE(eventually([&] { return store.waiting() == 0; }));
        }
        console->out();
        std::set<std::string> stored;
        for (const AttemptRecord& r : ProgressDb(path, T0).attempts())
            stored.insert(r.target);
        for (std::uint32_t i = 0; i < confirmed; ++i)
            EXPECT_TRUE(stored.count(std::to_string(i))) << "answer " << i << " of " << confirmed;
        fs::remove(path);
    }
}

// "Zacznij od nowa" while another program holds the lock: the call returns at once, the
// answers given before reach the old file once the lock is gone, then it is moved aside, and
// the answers after go to the fresh one.
TEST(ProgressStore, StartingAfreshUnderALockWaitsOnTheWriterNotTheWindow) {
    ScratchDir dir;
    const std::string path = (dir.path() / "progress.db").string();
    { ProgressDb created(path, T0); }
    auto console = std::make_unique<ConsoleCapture>();
    ProgressStore store(path, T0, quick(dir.path()));
    ASSERT_TRUE(store.waitForStart(20'000));
    std::map<std::string, ItemSchedule> schedules;
    store.takeStart(schedules);
    WriteLock lock(path);
    store.recordAnswer(row(T0, "C:dur:0", "before", true, 1.0), ItemSchedule{2, T0, 1, T0});
    store.startAfresh(T0);
    EXPECT_EQ(store.counts("akord"), AnswerCounts{});
    store.recordAnswer(row(T0 + 1, "D:dur:0", "after", true, 1.0), ItemSchedule{2, T0, 1, T0});
    EXPECT_EQ(store.counts("akord"), (AnswerCounts{1, 1, 1}));
    std::string problem;
    EXPECT_FALSE(store.takeReset(problem)) << "the old answer is not in the old file yet";
    lock.release();
    std::optional<std::string> aside;
    ASSERT_TRUE(eventually([&] { return (aside = store.takeReset(problem)).has_value(); }));
    EXPECT_EQ(*aside, path + ".historia-20261218T101530Z");
    EXPECT_EQ(problem, "");
    ASSERT_TRUE(eventually([&] { return store.waiting() == 0; }));
    EXPECT_EQ(targets(ProgressDb(*aside, T0).attempts()), std::vector<std::string>{"before"});
    EXPECT_EQ(targets(ProgressDb(path, T0).attempts()), std::vector<std::string>{"after"});
    console->err();
}

TEST(PracticeStatistics, PerTypeWeakestItemsAndDays) {
    EXPECT_EQ(median({}), 0);
    EXPECT_EQ(median({3, 1, 2}), 2);
    EXPECT_EQ(median({4, 1, 3, 2}), 2.5);

    const std::int64_t now = T0;
    AttemptRecord other = row(now, "C:dur:0", "C", false, 99);
    other.kind = "progresja";
    const std::vector<AttemptRecord> rows = {
        row(now - 40 * DAY, "C:dur:0", "C", false, 9.0), // before the chart's 30 days
        row(now - 2 * DAY, "C:dur:0", "C", true, 2.0),
        row(now - 2 * DAY, "A:m:0", "Am", true, 3.0),
        row(now - 2 * DAY, "A:m:0", "Am", false, 5.0),
        row(now, "G:7:1", "G7/B", false, 6.0),
        row(now, "G:7:1", "G7/B", true, 4.0),
        row(now, "C:dur:0", "C", true, 1.0),
        other,
    };
    const PracticeStats stats = compute_practice_statistics(rows, now);
    EXPECT_EQ(stats.answers, 7);
    ASSERT_EQ(stats.types.size(), 3u);
    EXPECT_EQ(stats.types[0].name, "dur");
    EXPECT_EQ(stats.types[0].attempts, 3); // the old answer too, the progression row not
    EXPECT_NEAR(stats.types[0].accuracy, 2.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(stats.types[0].median_seconds, 2.0);
    EXPECT_EQ(stats.types[1].name, "m");
    EXPECT_EQ(stats.types[2].name, "7");
    EXPECT_DOUBLE_EQ(stats.types[2].median_seconds, 5.0);

    // Am and G7/B both 50%: the slower first; then C at 75%.
    ASSERT_EQ(stats.weakest.size(), 3u);
    EXPECT_EQ(stats.weakest[0].name, "G7/B");
    EXPECT_EQ(stats.weakest[1].name, "Am");
    EXPECT_EQ(stats.weakest[2].name, "C");

    ASSERT_EQ(stats.days.size(), 30u);
    EXPECT_EQ(stats.days.back().date, "2026-12-18");
    EXPECT_EQ(stats.days.front().date, "2026-11-19");
    EXPECT_EQ(stats.days.back().attempts, 3);
    EXPECT_NEAR(stats.days.back().accuracy, 2.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(stats.days.back().median_seconds, 4.0);
    EXPECT_EQ(stats.days[27].date, "2026-12-16");
    EXPECT_EQ(stats.days[27].attempts, 3);
    EXPECT_DOUBLE_EQ(stats.days[27].median_seconds, 3.0);
    int with_answers = 0;
    for (const DayStats& day : stats.days)
        with_answers += day.attempts > 0 ? 1 : 0;
    EXPECT_EQ(with_answers, 2);
}

TEST(PracticeStatistics, ProgressionChangeTimesPerProgressionAndKey) {
    const std::int64_t now = T0;
    const auto chord = [](std::int64_t at, const std::string& item, const char* key, bool correct,
                          double seconds) {
        AttemptRecord r = row(at, item, "?", correct, seconds);
        r.kind = "progresja";
        r.numeral = "I";
        r.key_name = key;
        return r;
    };
    const std::vector<AttemptRecord> rows = {
        // The first chord of each run is no change: counted for accuracy, not for the time.
        chord(now - 2 * DAY, "ii-V-I:1", "F-dur", true, 9.0),
        chord(now - 2 * DAY, "ii-V-I:2", "F-dur", true, 2.0),
        chord(now - 2 * DAY, "ii-V-I:3", "F-dur", false, 4.0),
        chord(now, "ii-V-I:1", "C-dur", true, 8.0),
        chord(now, "ii-V-I:2", "C-dur", true, 1.0),
        chord(now, "ii-V-I:3", "C-dur", true, 1.4),
        chord(now, "I-IV-V-I:1", "C-dur", true, 7.0),
        chord(now, "I-IV-V-I:2", "C-dur", true, 3.0),
        chord(now, "i-iv-V-i:1", "a-moll", false, 5.0),
        row(now, "C:dur:0", "C", true, 50.0), // the chord drill's rows are not progressions
    };
    const ProgressionStatistics stats = compute_progression_statistics(rows, now);
    EXPECT_EQ(stats.answers, 9);
    ASSERT_EQ(stats.progressions.size(), 3u);
    // Table order.
    const ProgressionStats& first = stats.progressions[0];
    EXPECT_EQ(first.overall.name, "I-IV-V-I");
    EXPECT_DOUBLE_EQ(first.overall.median_seconds, 3.0);
    const ProgressionStats& two_five_one = stats.progressions[1];
    EXPECT_EQ(two_five_one.overall.name, "ii-V-I");
    EXPECT_EQ(two_five_one.overall.attempts, 6);
    EXPECT_NEAR(two_five_one.overall.accuracy, 5.0 / 6, 1e-9);
    EXPECT_DOUBLE_EQ(two_five_one.overall.median_seconds, 1.7); // 1.0 1.4 2.0 4.0
    ASSERT_EQ(two_five_one.keys.size(), 2u);
    EXPECT_EQ(two_five_one.keys[0].name, "F-dur"); // slower first
    EXPECT_DOUBLE_EQ(two_five_one.keys[0].median_seconds, 3.0);
    EXPECT_EQ(two_five_one.keys[1].name, "C-dur");
    EXPECT_DOUBLE_EQ(two_five_one.keys[1].median_seconds, 1.2);
    // Only a first chord: answered, but no change timed.
    EXPECT_EQ(stats.progressions[2].overall.name, "i-iv-V-i");
    EXPECT_EQ(stats.progressions[2].overall.attempts, 1);
    EXPECT_EQ(stats.progressions[2].overall.median_seconds, 0);

    ASSERT_EQ(stats.days.size(), 30u);
    EXPECT_EQ(stats.days.back().attempts, 6);
    EXPECT_DOUBLE_EQ(stats.days.back().median_seconds, 1.4); // 1.0 1.4 3.0
    EXPECT_EQ(stats.days[27].attempts, 3);
    EXPECT_DOUBLE_EQ(stats.days[27].median_seconds, 3.0);
}

// A chord asked in notes or by ear is an item of its own among the weakest, its way named, and
// counts for its type like the chord asked by name.
TEST(PracticeStatistics, ItemsAskedAnotherWayAreTheirOwnAndNamed) {
    const std::int64_t now = T0;
    const std::vector<AttemptRecord> rows = {
        row(now, "C:dur:0", "C", true, 1.0),
        row(now, "C:dur:0:nuty", "C", false, 4.0),
        row(now, "C:dur:0:sluch", "C", true, 3.0),
        row(now, "C:dur:0:sluch", "C", false, 5.0),
    };
    const PracticeStats stats = compute_practice_statistics(rows, now);
    ASSERT_EQ(stats.types.size(), 1u);
    EXPECT_EQ(stats.types[0].attempts, 4);
    ASSERT_EQ(stats.weakest.size(), 3u);
    EXPECT_EQ(stats.weakest[0].name, "C (nuty)");
    EXPECT_EQ(stats.weakest[1].name, "C (słuch)");
    EXPECT_EQ(stats.weakest[2].name, "C");
}

// The ways by ear with a reference are named as the settings screen names them.
TEST(PracticeStatistics, EarWaysWithAReferenceAreNamedAmongTheWeakest) {
    const std::vector<AttemptRecord> rows = {
        row(T0, "D:m:0:sluch_pryma", "Dm", false, 3.0),
        row(T0, "D:m:0:sluch_jakosc", "Dm", false, 2.0),
        row(T0, "D:m:0:sluch_kadencja", "Dm", false, 1.0),
    };
    const PracticeStats stats = compute_practice_statistics(rows, T0);
    ASSERT_EQ(stats.weakest.size(), 3u);
    EXPECT_EQ(stats.weakest[0].name, "Dm (słuch z prymą)");
    EXPECT_EQ(stats.weakest[1].name, "Dm (jakość ze słuchu)");
    EXPECT_EQ(stats.weakest[2].name, "Dm (słuch po kadencji)");
}

// The rows' figures reach the progression statistics: the median offset per progression and
// tempo, the share at the least movement; rows without figures and chord rows count in neither.
TEST(PracticeStatistics, ProgressionChangeFiguresFromTheRows) {
    const auto change = [](const std::string& item, std::optional<int> bpm,
                           std::optional<int> offset, std::optional<int> distance,
                           std::optional<int> least) {
        AttemptRecord r = row(T0, item, "?", true, 1.0);
        r.kind = "progresja";
        r.key_name = "C-dur";
        r.tempo_bpm = bpm;
        r.offset_ms = offset;
        r.voice_distance = distance;
        r.voice_least = least;
        return r;
    };
    AttemptRecord chord_row = row(T0, "C:dur:0", "C", true, 1.0);
    chord_row.tempo_bpm = 60;
    chord_row.offset_ms = 999;
    const std::vector<AttemptRecord> rows = {
        change("ii-V-I:2", 60, 40, 3, 3),
        change("ii-V-I:3", 60, -10, 5, 3),
        change("ii-V-I:2", 60, 20, std::nullopt, std::nullopt),
        change("ii-V-I:3", 90, -30, 2, 2),
        change("I-IV-V-I:2", std::nullopt, std::nullopt, 7, 3),
        change("I-IV-V-I:3", std::nullopt, std::nullopt, std::nullopt, std::nullopt),
        chord_row,
    };
    const ProgressionStatistics stats = compute_progression_statistics(rows, T0);
    ASSERT_EQ(stats.tempo.size(), 2u);
    EXPECT_EQ(stats.tempo[0].progression, "ii-V-I");
    EXPECT_EQ(stats.tempo[0].bpm, 60);
    EXPECT_EQ(stats.tempo[0].changes, 3);
    EXPECT_DOUBLE_EQ(stats.tempo[0].median_offset_ms, 20);
    EXPECT_EQ(stats.tempo[1].bpm, 90);
    EXPECT_DOUBLE_EQ(stats.tempo[1].median_offset_ms, -30);
    ASSERT_EQ(stats.voice_leading.size(), 2u);
    EXPECT_EQ(stats.voice_leading[0].progression, "I-IV-V-I");
    EXPECT_EQ(stats.voice_leading[0].changes, 1);
    EXPECT_EQ(stats.voice_leading[0].at_least, 0);
    EXPECT_EQ(stats.voice_leading[1].progression, "ii-V-I");
    EXPECT_EQ(stats.voice_leading[1].changes, 3);
    EXPECT_EQ(stats.voice_leading[1].at_least, 2);
}
