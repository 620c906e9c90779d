// The progress database: schema, one transaction per answer, recovery from a damaged file.
#include "practice/progress_db.hpp"

#include "files/user_dirs.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Version 1. Times in the schedule are ms since the epoch; `at` is UTC text for people and
// other tools.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS attempts (
    id       INTEGER PRIMARY KEY,
    at       TEXT    NOT NULL,
    kind     TEXT    NOT NULL DEFAULT 'akord',
    item     TEXT    NOT NULL,
    target   TEXT    NOT NULL,
    correct  INTEGER NOT NULL,
    seconds  REAL    NOT NULL,
    misses   INTEGER NOT NULL,
    numeral  TEXT,
    key_name TEXT
);
CREATE INDEX IF NOT EXISTS attempts_by_time ON attempts(kind, at);
CREATE TABLE IF NOT EXISTS schedule (
    item    TEXT PRIMARY KEY,
    box     INTEGER NOT NULL,
    due_ms  INTEGER NOT NULL,
    reviews INTEGER NOT NULL,
    last_ms INTEGER NOT NULL
);
PRAGMA user_version = 1;
)sql";

std::tm utc(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

std::string format_utc(std::int64_t ms, const char* format) {
    const std::tm parts = utc(ms);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}

} // namespace

std::string utc_iso8601(std::int64_t ms) {
    return format_utc(ms, "%Y-%m-%dT%H:%M:%SZ");
}

std::string default_progress_db_path() {
    return user_data_file("progress.db", "./sorvena_progress.db");
}

ProgressDb::ProgressDb(std::string path, std::int64_t now_ms) : path_(std::move(path)) {
    std::string reason;
    if (openFile(reason))
        return;
    recover(reason, now_ms);
}

bool ProgressDb::openFile(std::string& reason) {
    persistent_ = false;
    const auto failed = [this, &reason](const std::string& what) {
        reason = what;
        db_.close();
        return false;
    };
    if (!db_.open(path_))
        return failed(db_.error());
    // Until the file has proved sound, closing must not delete a log that may hold the last
    // answers: a damaged file is moved aside with it.
    db_.keepWalOnClose(true);
    // WAL: a commit appends to the log, so a kill at any moment leaves the main file whole and
    // the log's complete transactions; NORMAL syncs at checkpoints, not at every answer (see
    // the README, "History: progress.db").
    const auto mode = db_.text("PRAGMA journal_mode=WAL");
    if (!mode)
        return failed(db_.error());
    if (*mode != "wal")
        return failed("tryb dziennika " + *mode);
    if (!db_.exec("PRAGMA synchronous=NORMAL"))
        return failed(db_.error());
    const auto check = db_.text("PRAGMA quick_check");
    if (!check)
        return failed(db_.error());
    if (*check != "ok")
        return failed(*check);
    if (!db_.exec(std::string("BEGIN IMMEDIATE;") + SCHEMA + "COMMIT;")) {
        const std::string error = db_.error();
        db_.exec("ROLLBACK");
        return failed(error);
    }
    // A database of another program may have tables of these names with other columns.
    for (const char* probe : {"SELECT id, at, kind, item, target, correct, seconds, misses, "
                              "numeral, key_name FROM attempts LIMIT 0",
                              "SELECT item, box, due_ms, reviews, last_ms FROM schedule LIMIT 0"}) {
        SqliteStatement statement(db_, probe);
        if (!statement.ok())
            return failed(db_.error());
    }
    db_.keepWalOnClose(false);
    persistent_ = true;
    return true;
}

void ProgressDb::recover(const std::string& reason, std::int64_t now_ms) {
    db_.close();
    std::error_code ec;
    const std::string stamp = format_utc(now_ms, "%Y%m%dT%H%M%SZ");
    std::string aside = path_ + ".uszkodzony-" + stamp;
    for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n)
        aside = path_ + ".uszkodzony-" + stamp + "-" + std::to_string(n);
    bool moved = false;
    if (fs::exists(fs::symlink_status(path_, ec))) {
        fs::rename(path_, aside, ec);
        moved = !ec;
    }
    if (moved) {
        // The log and index belong to the damaged file; the fresh one must not read them.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::error_code ignored;
            if (fs::exists(fs::symlink_status(path_ + suffix, ignored)))
                fs::rename(path_ + suffix, aside + suffix, ignored);
        }
        moved_aside_ = aside;
        std::cerr << "[Cwiczenia] Uszkodzona lub nieczytelna baza postepow " << path_ << ": "
                  << reason << ". Przeniesiono ja do " << aside << ", zaczynam od nowa."
                  << std::endl;
        std::string again;
        if (openFile(again))
            return;
        std::cerr << "[Cwiczenia] Nie udalo sie utworzyc bazy postepow " << path_ << ": " << again
                  << ". Postepy tej sesji nie zostana zapisane." << std::endl;
    } else {
        std::cerr << "[Cwiczenia] Nie udalo sie otworzyc bazy postepow " << path_ << ": " << reason
                  << (ec ? " (nie mozna jej przeniesc: " + ec.message() + ")" : std::string())
                  << ". Postepy tej sesji nie zostana zapisane." << std::endl;
    }
    // The session still drills and counts, in memory.
    if (db_.open(":memory:"))
        db_.exec(SCHEMA);
    persistent_ = false;
}

bool ProgressDb::writeAnswer(const AttemptRecord& attempt,
                             const std::optional<ItemSchedule>& schedule) {
    if (!db_.exec("BEGIN IMMEDIATE"))
        return false;
    SqliteStatement insert(db_, "INSERT INTO attempts (at, kind, item, target, correct, seconds, "
                                "misses, numeral, key_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, attempt.at)
        .bind(2, attempt.kind)
        .bind(3, attempt.item)
        .bind(4, attempt.target)
        .bind(5, std::int64_t{attempt.correct ? 1 : 0})
        .bind(6, attempt.seconds)
        .bind(7, std::int64_t{attempt.misses});
    attempt.numeral ? insert.bind(8, *attempt.numeral) : insert.bindNull(8);
    attempt.key_name ? insert.bind(9, *attempt.key_name) : insert.bindNull(9);
    SqliteStatement upsert(db_, "INSERT INTO schedule (item, box, due_ms, reviews, last_ms) "
                                "VALUES (?, ?, ?, ?, ?) ON CONFLICT(item) DO UPDATE SET "
                                "box = excluded.box, due_ms = excluded.due_ms, "
                                "reviews = excluded.reviews, last_ms = excluded.last_ms");
    if (schedule)
        upsert.bind(1, attempt.item)
            .bind(2, std::int64_t{schedule->box})
            .bind(3, schedule->due_ms)
            .bind(4, std::int64_t{schedule->reviews})
            .bind(5, schedule->last_ms);
    if (insert.run() && (!schedule || upsert.run()) && db_.exec("COMMIT"))
        return true;
    const int code = db_.errorCode();
    const std::string error = db_.error();
    db_.exec("ROLLBACK");
    db_.setError(code, error);
    return false;
}

bool ProgressDb::recordAnswer(const AttemptRecord& attempt, const ItemSchedule& schedule,
                              std::int64_t now_ms) {
    return storeAnswer(attempt, schedule, now_ms);
}

bool ProgressDb::recordAnswer(const AttemptRecord& attempt, std::int64_t now_ms) {
    return storeAnswer(attempt, std::nullopt, now_ms);
}

bool ProgressDb::storeAnswer(const AttemptRecord& attempt,
                             const std::optional<ItemSchedule>& schedule, std::int64_t now_ms) {
    if (writeAnswer(attempt, schedule))
        return true;
    const int code = db_.errorCode();
    const std::string error = db_.error();
    if (persistent_ && (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)) {
        // Damaged under us: keep the answer in a fresh file.
        recover(error, now_ms);
        if (writeAnswer(attempt, schedule))
            return true;
    }
    std::cerr << "[Cwiczenia] Nie udalo sie zapisac odpowiedzi w " << path_ << ": " << error
              << std::endl;
    return false;
}

std::map<std::string, ItemSchedule> ProgressDb::schedules() {
    std::map<std::string, ItemSchedule> result;
    SqliteStatement query(db_, "SELECT item, box, due_ms, reviews, last_ms FROM schedule");
    while (query.step())
        result[query.text(0)] = {static_cast<int>(query.integer(1)), query.integer(2),
                                 static_cast<int>(query.integer(3)), query.integer(4)};
    return result;
}

std::vector<AttemptRecord> ProgressDb::attempts(const std::string& kind) {
    std::vector<AttemptRecord> rows;
    SqliteStatement query(db_, "SELECT at, kind, item, target, correct, seconds, misses, numeral, "
                               "key_name FROM attempts WHERE kind = ? ORDER BY id");
    query.bind(1, kind);
    while (query.step()) {
        AttemptRecord row;
        row.at = query.text(0);
        row.kind = query.text(1);
        row.item = query.text(2);
        row.target = query.text(3);
        row.correct = query.integer(4) != 0;
        row.seconds = query.real(5);
        row.misses = static_cast<int>(query.integer(6));
        if (!query.isNull(7))
            row.numeral = query.text(7);
        if (!query.isNull(8))
            row.key_name = query.text(8);
        rows.push_back(std::move(row));
    }
    return rows;
}

AnswerCounts ProgressDb::counts(const std::string& kind) {
    AnswerCounts counts;
    SqliteStatement query(db_,
                          "SELECT COUNT(*), COALESCE(SUM(correct), 0), "
                          "(SELECT COUNT(*) FROM attempts WHERE kind = ?1 AND id > COALESCE("
                          "(SELECT MAX(id) FROM attempts WHERE kind = ?1 AND correct = 0), 0)) "
                          "FROM attempts WHERE kind = ?1");
    query.bind(1, kind);
    if (query.step()) {
        counts.answers = static_cast<int>(query.integer(0));
        counts.correct = static_cast<int>(query.integer(1));
        counts.streak = static_cast<int>(query.integer(2));
    }
    return counts;
}

std::string ProgressDb::integrityCheck() {
    return db_.text("PRAGMA integrity_check").value_or(db_.error());
}
