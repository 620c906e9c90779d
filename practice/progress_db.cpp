// The progress database: schema, one transaction per answer, the per-kind totals kept by a
// trigger, recovery from a damaged file and patience with a busy or unreachable one.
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
    key_name TEXT,
    tempo_bpm      INTEGER,
    offset_ms      INTEGER,
    voice_distance INTEGER,
    voice_least    INTEGER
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

// Added beside the tables above, so older files gain them at the first open that may write:
// the totals the drill shows at start, kept by a trigger at every insert (one row per kind, so
// the start costs the same after a million answers), and the tokens of answers replayed from
// the journal (see PendingAnswer).
constexpr const char* TOTALS = R"sql(
CREATE TABLE IF NOT EXISTS answer_totals (
    kind    TEXT PRIMARY KEY,
    answers INTEGER NOT NULL,
    correct INTEGER NOT NULL,
    streak  INTEGER NOT NULL
);
DELETE FROM answer_totals;
CREATE TRIGGER IF NOT EXISTS answer_totals_on_insert AFTER INSERT ON attempts BEGIN
    INSERT INTO answer_totals (kind, answers, correct, streak)
        VALUES (NEW.kind, 1, NEW.correct != 0, NEW.correct != 0)
        ON CONFLICT(kind) DO UPDATE SET answers = answers + 1,
            correct = correct + (NEW.correct != 0),
            streak = CASE WHEN NEW.correct != 0 THEN streak + 1 ELSE 0 END;
END;
CREATE TABLE IF NOT EXISTS journal_done (token TEXT PRIMARY KEY);
)sql";

// The progression drill's figures of a change, added to the attempts of a file made before them
// (NULL in its old rows).
constexpr const char* CHANGE_COLUMNS_PROBE =
    "SELECT tempo_bpm, offset_ms, voice_distance, voice_least FROM attempts LIMIT 0";
constexpr const char* CHANGE_COLUMNS = R"sql(
ALTER TABLE attempts ADD COLUMN tempo_bpm INTEGER;
ALTER TABLE attempts ADD COLUMN offset_ms INTEGER;
ALTER TABLE attempts ADD COLUMN voice_distance INTEGER;
ALTER TABLE attempts ADD COLUMN voice_least INTEGER;
)sql";

// The counts of one kind from the rows themselves, for a file whose totals could not be added
// yet (read-only or busy at the open).
constexpr const char* COUNTS_FROM_ROWS =
    "SELECT COUNT(*), COALESCE(SUM(correct), 0), "
    "(SELECT COUNT(*) FROM attempts WHERE kind = ?1 AND id > COALESCE("
    "(SELECT MAX(id) FROM attempts WHERE kind = ?1 AND correct = 0), 0)) "
    "FROM attempts WHERE kind = ?1";

// Only these say the file itself is wrong; any other failure (busy, read-only, unreachable, a
// full disk) leaves it alone.
bool damaged_code(int code) {
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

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

std::string history_problem_words(int code, bool polish) {
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return polish ? "baza zablokowana" : "baza zablokowana przez inny program";
    case SQLITE_READONLY:
        return polish ? "plik tylko do odczytu" : "plik tylko do odczytu";
    case SQLITE_FULL:
        return polish ? "brak miejsca na dysku" : "brak miejsca na dysku";
    case SQLITE_CANTOPEN:
        return polish ? "plik nieosiągalny" : "plik nieosiagalny";
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return polish ? "brak dostępu do pliku" : "brak dostepu do pliku";
    case SQLITE_IOERR:
        return polish ? "błąd odczytu lub zapisu" : "blad odczytu lub zapisu";
    default:
        return polish ? "błąd bazy" : "blad bazy";
    }
}

void add_answer(AnswerCounts& counts, bool correct) {
    ++counts.answers;
    counts.correct += correct ? 1 : 0;
    counts.streak = correct ? counts.streak + 1 : 0;
}

std::vector<AttemptRecord> read_attempts(SqliteConnection& db, const std::string& kind) {
    std::vector<AttemptRecord> rows;
    // A file that could not gain the change's columns (read-only) is read without them.
    const bool changes = SqliteStatement(db, CHANGE_COLUMNS_PROBE).ok();
    SqliteStatement query(db, std::string("SELECT at, kind, item, target, correct, seconds, "
                                          "misses, numeral, key_name") +
                                  (changes ? ", tempo_bpm, offset_ms, voice_distance, voice_least"
                                           : ", NULL, NULL, NULL, NULL") +
                                  " FROM attempts WHERE kind = ? ORDER BY id");
    query.bind(1, kind);
    const auto optional_int = [&query](int column) -> std::optional<int> {
        if (query.isNull(column))
            return std::nullopt;
        return static_cast<int>(query.integer(column));
    };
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
        row.tempo_bpm = optional_int(9);
        row.offset_ms = optional_int(10);
        row.voice_distance = optional_int(11);
        row.voice_least = optional_int(12);
        rows.push_back(std::move(row));
    }
    return rows;
}

ProgressDb::ProgressDb(std::string path, std::int64_t now_ms, bool verify, int busy_ms)
    : path_(std::move(path)), busy_ms_(busy_ms) {
    if (openOrRecover(now_ms, verify) == Outcome::Unavailable)
        std::cerr << "[Cwiczenia] Baza postepow " << path_ << " jest niedostepna ("
                  << history_problem_words(db_.errorCode(), false) << ": " << reason_
                  << "); plik zostaje bez zmian." << std::endl;
}

ProgressDb::Outcome ProgressDb::openOrRecover(std::int64_t now_ms, bool verify) {
    const Outcome outcome = openFile(verify);
    if (outcome == Outcome::Damaged)
        recover(reason_, now_ms);
    return outcome;
}

bool ProgressDb::reopen(std::int64_t now_ms) {
    if (!persistent_ || read_only_)
        openOrRecover(now_ms, true);
    return persistent_;
}

void ProgressDb::close() {
    db_.close();
    persistent_ = false;
    read_only_ = false;
    problem_ = "plik zamknięty";
    reason_ = "zamknieta";
}

bool ProgressDb::openToRead() {
    std::error_code ec;
    if (!fs::is_regular_file(path_, ec) || !db_.openImmutable(path_))
        return false;
    // Read as far as it can be: a failure here is the file's own, said by the first query.
    if (!db_.text("SELECT count(*) FROM sqlite_master"))
        return false;
    read_only_ = true;
    return true;
}

ProgressDb::Outcome ProgressDb::failed(int code, const std::string& what) {
    reason_ = what;
    problem_ = history_problem_words(code, true);
    db_.close();
    persistent_ = false;
    return damaged_code(code) ? Outcome::Damaged : Outcome::Unavailable;
}

ProgressDb::Outcome ProgressDb::openFile(bool verify) {
    persistent_ = false;
    read_only_ = false;
    totals_ = false;
    problem_.clear();
    const auto sqlite_failed = [this] { return failed(db_.errorCode(), db_.error()); };
    // A file that cannot be written (or whose folder cannot take its -wal and -shm) is still
    // read; any other failure is the file's or the disk's.
    const auto write_refused = [this](int code) {
        return code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM ||
               code == SQLITE_AUTH || code == SQLITE_IOERR;
    };
    bool open = db_.open(path_, busy_ms_);
    std::optional<std::string> mode;
    if (open) {
        // Until the file has proved sound, closing must not delete a log that may hold the
        // last answers: a damaged file is moved aside with it.
        db_.keepWalOnClose(true);
        // WAL: a commit appends to the log, so a kill at any moment leaves the main file whole
        // and the log's complete transactions; NORMAL syncs at checkpoints, not at every answer.
        mode = db_.text("PRAGMA journal_mode=WAL");
    }
    if (!open || !mode || *mode != "wal") {
        const int code = !mode && open            ? db_.errorCode()
                         : open && db_.readOnly() ? SQLITE_READONLY
                         : open                   ? SQLITE_ERROR
                                                  : db_.errorCode();
        const std::string error = mode ? "tryb dziennika " + *mode : db_.error();
        if (!write_refused(code))
            return failed(code, error);
        if (!openToRead()) {
            db_.close();
            db_.setError(code, error);
            return failed(code, error);
        }
        reason_ = error;
    } else if (!db_.exec("PRAGMA synchronous=NORMAL")) {
        return sqlite_failed();
    }
    if (verify) {
        const auto check = db_.text("PRAGMA quick_check");
        if (!check)
            return sqlite_failed();
        if (*check != "ok")
            return failed(SQLITE_CORRUPT, *check);
    }
    std::set<std::string> names;
    {
        SqliteStatement query(db_, "SELECT name FROM sqlite_master");
        while (query.step())
            names.insert(query.text(0));
        if (query.failed())
            return sqlite_failed();
    }
    // A database of another program may have tables of these names with other columns.
    const bool tables = names.count("attempts") > 0 && names.count("schedule") > 0;
    if (names.count("attempts") > 0 || names.count("schedule") > 0) {
        // Either table may be there alone; a missing one fails the probe with another message.
        SqliteStatement attempts(db_, names.count("attempts") > 0
                                          ? "SELECT id, at, kind, item, target, correct, seconds, "
                                            "misses, numeral, key_name FROM attempts LIMIT 0"
                                          : "SELECT 1");
        SqliteStatement schedule(db_, names.count("schedule") > 0
                                          ? "SELECT item, box, due_ms, reviews, last_ms FROM "
                                            "schedule LIMIT 0"
                                          : "SELECT 1");
        if (!attempts.ok() || !schedule.ok())
            return db_.errorCode() == SQLITE_ERROR ? failed(SQLITE_NOTADB, db_.error())
                                                   : sqlite_failed();
    }
    if (!tables && read_only_) {
        // Nothing to read, and nothing can be made: the answers wait for a writable file.
        db_.close();
        read_only_ = false;
        return failed(SQLITE_READONLY, reason_);
    }
    if (!tables) {
        if (!db_.exec(std::string("BEGIN IMMEDIATE;") + SCHEMA + "COMMIT;")) {
            const int code = db_.errorCode();
            const std::string error = db_.error();
            db_.exec("ROLLBACK");
            return failed(code, error);
        }
    }
    totals_ = names.count("answer_totals") > 0 && names.count("answer_totals_on_insert") > 0 &&
              names.count("journal_done") > 0;
    if (!totals_ && !read_only_)
        addTotals();
    change_columns_ = SqliteStatement(db_, CHANGE_COLUMNS_PROBE).ok();
    if (!change_columns_ && !read_only_)
        addChangeColumns();
    if (!read_only_)
        db_.keepWalOnClose(false);
    persistent_ = true;
    if (db_.readOnly())
        problem_ = history_problem_words(SQLITE_READONLY, true);
    return Outcome::Open;
}

// Rolls back the open transaction and keeps the error that ended it, not ROLLBACK's; false.
bool ProgressDb::rollbackKeepingError() {
    const int code = db_.errorCode();
    const std::string error = db_.error();
    db_.exec("ROLLBACK");
    db_.setError(code, error);
    return false;
}

bool ProgressDb::addChangeColumns() {
    if (db_.exec(std::string("BEGIN IMMEDIATE;") + CHANGE_COLUMNS + "COMMIT;")) {
        change_columns_ = true;
        return true;
    }
    // Busy or read-only: rows are written without the figures until a later write adds them.
    return rollbackKeepingError();
}

bool ProgressDb::addTotals() {
    const auto fill = [this] {
        if (!db_.exec(std::string("BEGIN IMMEDIATE;") + TOTALS))
            return false;
        std::vector<std::string> kinds;
        SqliteStatement query(db_, "SELECT DISTINCT kind FROM attempts");
        while (query.step())
            kinds.push_back(query.text(0));
        if (query.failed())
            return false;
        // Kind by kind with the rows' own query: one pass each (a correlated UPDATE would
        // read the table once per row).
        SqliteStatement insert(db_, "INSERT INTO answer_totals (kind, answers, correct, streak) "
                                    "VALUES (?, ?, ?, ?)");
        for (const std::string& kind : kinds) {
            const AnswerCounts counts = countsFromRows(kind);
            insert.reset();
            insert.bind(1, kind)
                .bind(2, std::int64_t{counts.answers})
                .bind(3, std::int64_t{counts.correct})
                .bind(4, std::int64_t{counts.streak});
            if (!insert.run())
                return false;
        }
        return db_.exec("COMMIT");
    };
    if (fill()) {
        totals_ = true;
        return true;
    }
    // Busy or read-only: the counts come from the rows until a later write adds the totals.
    return rollbackKeepingError();
}

bool ProgressDb::verify(std::int64_t now_ms) {
    if (!persistent_)
        return false;
    const auto check = db_.text("PRAGMA quick_check");
    if (check && *check == "ok")
        return true;
    if (!check && !damaged_code(db_.errorCode()))
        return true; // not checked now, and not known to be damaged
    recover(check ? *check : db_.error(), now_ms);
    return persistent_;
}

void ProgressDb::recover(const std::string& reason, std::int64_t now_ms) {
    db_.keepWalOnClose(true);
    db_.close();
    persistent_ = false;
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
    if (!moved) {
        problem_ = "plik uszkodzony";
        std::cerr << "[Cwiczenia] Uszkodzona baza postepow " << path_ << ": " << reason
                  << (ec ? " (nie mozna jej przeniesc: " + ec.message() + ")" : std::string())
                  << "; odpowiedzi poczekaja na zapis." << std::endl;
        return;
    }
    // The log and index belong to the damaged file; the fresh one must not read them.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(path_ + suffix, ignored)))
            fs::rename(path_ + suffix, aside + suffix, ignored);
    }
    moved_aside_ = aside;
    std::cerr << "[Cwiczenia] Uszkodzona lub nieczytelna baza postepow " << path_ << ": " << reason
              << ". Przeniesiono ja do " << aside << ", zaczynam od nowa." << std::endl;
    if (openFile(true) != Outcome::Open)
        std::cerr << "[Cwiczenia] Nie udalo sie utworzyc bazy postepow " << path_ << ": " << reason_
                  << "; odpowiedzi poczekaja na zapis." << std::endl;
}

namespace {

// The attempts row's values, in the order of the INSERT in ProgressDb::write.
void bind_attempt(SqliteStatement& insert, const AttemptRecord& attempt) {
    insert.reset();
    insert.bind(1, attempt.at)
        .bind(2, attempt.kind)
        .bind(3, attempt.item)
        .bind(4, attempt.target)
        .bind(5, std::int64_t{attempt.correct ? 1 : 0})
        .bind(6, attempt.seconds)
        .bind(7, std::int64_t{attempt.misses});
    attempt.numeral ? insert.bind(8, *attempt.numeral) : insert.bindNull(8);
    attempt.key_name ? insert.bind(9, *attempt.key_name) : insert.bindNull(9);
    const std::optional<int> figures[] = {attempt.tempo_bpm, attempt.offset_ms,
                                          attempt.voice_distance, attempt.voice_least};
    for (int i = 0; i < 4; ++i)
        figures[i] ? insert.bind(10 + i, std::int64_t{*figures[i]}) : insert.bindNull(10 + i);
}

} // namespace

bool ProgressDb::write(const std::vector<PendingAnswer>& answers) {
    if (read_only_ && openFile(false) == Outcome::Open && read_only_) {
        db_.setError(SQLITE_READONLY, reason_);
        return false;
    }
    if (!persistent_) {
        db_.setError(SQLITE_CANTOPEN, reason_);
        return false;
    }
    if (!totals_ && !addTotals())
        return false;
    if (!change_columns_ && !addChangeColumns())
        return false;
    if (!db_.exec("BEGIN IMMEDIATE"))
        return false;
    SqliteStatement stored(db_, "SELECT 1 FROM journal_done WHERE token = ?");
    SqliteStatement insert(db_, "INSERT INTO attempts (at, kind, item, target, correct, seconds, "
                                "misses, numeral, key_name, tempo_bpm, offset_ms, "
                                "voice_distance, voice_least) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SqliteStatement upsert(db_, "INSERT INTO schedule (item, box, due_ms, reviews, last_ms) "
                                "VALUES (?, ?, ?, ?, ?) ON CONFLICT(item) DO UPDATE SET "
                                "box = excluded.box, due_ms = excluded.due_ms, "
                                "reviews = excluded.reviews, last_ms = excluded.last_ms");
    SqliteStatement token(db_, "INSERT INTO journal_done (token) VALUES (?)");
    bool ok = true;
    for (const PendingAnswer& answer : answers) {
        if (!answer.token.empty()) {
            stored.reset();
            stored.bind(1, answer.token);
            if (stored.step())
                continue;
            if (stored.failed()) {
                ok = false;
                break;
            }
        }
        const AttemptRecord& attempt = answer.attempt;
        bind_attempt(insert, attempt);
        if (!insert.run()) {
            ok = false;
            break;
        }
        if (answer.schedule) {
            upsert.reset();
            upsert.bind(1, answer.schedule_item.empty() ? attempt.item : answer.schedule_item)
                .bind(2, std::int64_t{answer.schedule->box})
                .bind(3, answer.schedule->due_ms)
                .bind(4, std::int64_t{answer.schedule->reviews})
                .bind(5, answer.schedule->last_ms);
            if (!upsert.run()) {
                ok = false;
                break;
            }
        }
        if (!answer.token.empty()) {
            token.reset();
            token.bind(1, answer.token);
            if (!token.run()) {
                ok = false;
                break;
            }
        }
    }
    if (ok && db_.exec("COMMIT"))
        return true;
    return rollbackKeepingError();
}

bool ProgressDb::recordAnswer(const AttemptRecord& attempt, const ItemSchedule& schedule,
                              std::int64_t now_ms) {
    return storeAnswer({"", attempt, schedule, {}}, now_ms);
}

bool ProgressDb::recordAnswer(const AttemptRecord& attempt, std::int64_t now_ms) {
    return storeAnswer({"", attempt, std::nullopt, {}}, now_ms);
}

bool ProgressDb::writeRecovering(const std::vector<PendingAnswer>& answers, std::int64_t now_ms) {
    if (write(answers))
        return true;
    if (!persistent_ || !damaged_code(db_.errorCode()))
        return false;
    // Damaged under us: keep the answers in a fresh file.
    recover(db_.error(), now_ms);
    return write(answers);
}

bool ProgressDb::storeAnswer(const PendingAnswer& answer, std::int64_t now_ms) {
    if (writeRecovering({answer}, now_ms))
        return true;
    const std::string error = db_.error();
    std::cerr << "[Cwiczenia] Nie udalo sie zapisac odpowiedzi w " << path_ << ": " << error
              << std::endl;
    return false;
}

std::set<std::string> ProgressDb::storedTokens() {
    std::set<std::string> tokens;
    SqliteStatement query(db_, "SELECT token FROM journal_done");
    while (query.step())
        tokens.insert(query.text(0));
    return tokens;
}

void ProgressDb::forgetTokensExcept(const std::function<std::set<std::string>()>& present) {
    if (!writable() || !totals_ || !db_.exec("BEGIN IMMEDIATE"))
        return;
    const std::set<std::string> keep = present();
    std::set<std::string> gone;
    {
        SqliteStatement tokens(db_, "SELECT token FROM journal_done");
        while (tokens.step()) {
            const std::string token = tokens.text(0);
            const std::string session = token.substr(0, token.rfind('-'));
            if (keep.count(session) == 0)
                gone.insert(session);
        }
    }
    SqliteStatement forget(db_, "DELETE FROM journal_done WHERE token >= ?1 AND token < ?2");
    for (const std::string& session : gone) {
        // Every "<session>-<n>": from "<session>-" up to "<session>." ('.' follows '-').
        forget.reset();
        forget.bind(1, session + "-").bind(2, session + ".");
        forget.run();
    }
    if (!db_.exec("COMMIT"))
        rollbackKeepingError();
}

StartState ProgressDb::startState() {
    StartState state;
    state.schedules = schedules();
    if (totals_) {
        SqliteStatement query(db_, "SELECT kind, answers, correct, streak FROM answer_totals");
        while (query.step())
            state.counts[query.text(0)] = {static_cast<int>(query.integer(1)),
                                           static_cast<int>(query.integer(2)),
                                           static_cast<int>(query.integer(3))};
    } else {
        for (const char* kind : {"akord", "progresja"})
            state.counts[kind] = counts(kind);
    }
    return state;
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
    return read_attempts(db_, kind);
}

AnswerCounts ProgressDb::countsFromRows(const std::string& kind) {
    AnswerCounts counts;
    SqliteStatement query(db_, COUNTS_FROM_ROWS);
    query.bind(1, kind);
    if (query.step()) {
        counts.answers = static_cast<int>(query.integer(0));
        counts.correct = static_cast<int>(query.integer(1));
        counts.streak = static_cast<int>(query.integer(2));
    }
    return counts;
}

AnswerCounts ProgressDb::counts(const std::string& kind) {
    if (!totals_)
        return countsFromRows(kind);
    AnswerCounts counts;
    SqliteStatement query(db_,
                          "SELECT answers, correct, streak FROM answer_totals WHERE kind = ?1");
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
