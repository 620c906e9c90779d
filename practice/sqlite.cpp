// The RAII layer over SQLite.
#include "practice/sqlite.hpp"

#include <sqlite3.h>

#include <cstdio>

// Wraps a SQLite handle and its prepared statements so that both are released by their
// destructors. A statement is prepared from a connection, bound, then stepped, and its columns are
// read while a row is current. It keeps a reference to the connection object, which must outlive
// it. Failures of opening, preparing and stepping leave a code and a text in the connection. A
// failed statement also stays failed until reset, so a chain of binds can be checked once, at the
// end.
SqliteConnection::~SqliteConnection() {
    close();
}

bool SqliteConnection::open(const std::string& path, int busy_ms, bool read_only) {
    close();
    // Read-only leaves out the create flag, so a missing file is an error there and not a new
    // database.
    const int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        error_code_ = rc & 0xff;
        // Copied before close(), as the text belongs to the handle. SQLite usually gives a handle
        // even when opening fails, and it has to be closed too.
        error_ = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        close();
        return false;
    }
    // Off the main thread only: a lock held longer leaves the answers queued, not the window.
    sqlite3_busy_timeout(db_, busy_ms);
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

bool SqliteConnection::openImmutable(const std::string& path) {
    close();
    // A URI: the characters it gives a meaning to are escaped.
    std::string uri = "file:";
    // "100%.db" becomes "100%25.db"; left alone, a "?" would end the path and start the
    // parameters.
    for (const char c : path) {
        if (c == '?' || c == '#' || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    // SQLite then takes no locks and looks for no changes, so the file must not change while open.
    uri += "?immutable=1";
    const int rc =
        sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        error_code_ = rc & 0xff;
        error_ = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        close();
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

void SqliteConnection::interrupt() {
    if (db_ != nullptr)
        sqlite3_interrupt(db_);
}

bool SqliteConnection::readOnly() const {
    return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1;
}

void SqliteConnection::keepWalOnClose(bool keep) {
    int value = keep ? 1 : 0;
    if (db_ != nullptr)
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &value);
}

// With statements still alive, sqlite3_close_v2() puts off the release until the last is
// finalized. Clearing the pointer makes a second call harmless.
void SqliteConnection::close() {
    if (db_ != nullptr)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Call it right after the failing call, since sqlite3_errmsg() tells of the latest one. The mask
// keeps the primary code: 517 becomes 5, SQLITE_BUSY.
bool SqliteConnection::fail(int code) {
    error_code_ = code & 0xff;
    error_ = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    return false;
}

bool SqliteConnection::exec(const std::string& sql) {
    if (db_ == nullptr)
        return fail(SQLITE_MISUSE);
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || fail(rc);
}

std::optional<std::string> SqliteConnection::text(const std::string& sql) {
    SqliteStatement statement(*this, sql);
    if (!statement.step())
        return std::nullopt;
    return statement.text(0);
}

SqliteStatement::SqliteStatement(SqliteConnection& db, const std::string& sql) : db_(db) {
    if (db.handle() == nullptr) {
        db.fail(SQLITE_MISUSE);
        failed_ = true;
        return;
    }
    const int rc = sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        db.fail(rc);
        failed_ = true;
        stmt_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

// Indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be passed.
SqliteStatement& SqliteStatement::bind(int index, const std::string& value) {
    if (stmt_ != nullptr &&
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        failed_ = true;
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    if (stmt_ != nullptr && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        failed_ = true;
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
    if (stmt_ != nullptr && sqlite3_bind_double(stmt_, index, value) != SQLITE_OK)
        failed_ = true;
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (stmt_ != nullptr && sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        failed_ = true;
    return *this;
}

// False means either no more rows or a failure; run() tells them apart by `failed_`.
bool SqliteStatement::step() {
    if (stmt_ == nullptr || failed_)
        return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        db_.fail(rc);
        failed_ = true;
    }
    return false;
}

bool SqliteStatement::run() {
    step();
    return !failed_;
}

// A statement that was never prepared returns early and stays failed.
void SqliteStatement::reset() {
    if (stmt_ == nullptr)
        return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    failed_ = false;
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

// Columns start at 0. The text is fetched before its length, since the fetch may convert the
// value; NULL reads as an empty string.
std::string SqliteStatement::text(int column) const {
    const unsigned char* value = sqlite3_column_text(stmt_, column);
    return value == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(value),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
