// A small RAII layer over SQLite's C API for the progress database: one connection, prepared
// statements, errors as values. A connection and its statements belong to one thread at a time:
// the history's writer thread or its statistics worker (practice/progress_store.hpp), or a test;
// never the main thread, since a call may wait up to the busy timeout for another process's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens the file (creating it unless `read_only`); false and error() on failure. A call that
    // meets another connection's lock waits up to `busy_ms` for it.
    bool open(const std::string& path, int busy_ms = 500, bool read_only = false);
    // Opens an existing file only to read it, as it stands on the disk, without its -wal and
    // -shm (SQLite's "immutable"): for a folder that lets nothing be created beside the file.
    bool openImmutable(const std::string& path);
    // True when SQLite opened the file read-only (a file the user may not write).
    bool readOnly() const;
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // Makes the statement running on the connection stop soon; callable from any thread while
    // the connection is open.
    void interrupt();
    // Keeps the -wal and -shm files when the connection closes (SQLite removes them otherwise).
    void keepWalOnClose(bool keep);
    // Runs one or more statements without results.
    bool exec(const std::string& sql);
    // The first column of the first row of a query, as text; empty on failure (see error()).
    std::optional<std::string> text(const std::string& sql);

    // SQLite's primary result code of the last failure (SQLITE_CORRUPT, SQLITE_NOTADB, ...).
    int errorCode() const { return error_code_; }
    const std::string& error() const { return error_; }
    sqlite3* handle() const { return db_; }

    // Records the connection's last error; returns false for `return fail()`.
    bool fail(int code);
    // Puts back an error that a later call (a rollback) overwrote.
    void setError(int code, std::string message) {
        error_code_ = code;
        error_ = std::move(message);
    }

private:
    sqlite3* db_ = nullptr;
    int error_code_ = 0;
    std::string error_;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Parameters count from 1, as in SQLite.
    SqliteStatement& bind(int index, const std::string& value);
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bindNull(int index);
    // True while a row is ready; false at the end or on an error (then failed() is true).
    bool step();
    // Runs a statement that returns no rows.
    bool run();
    // Ready to run again with new parameters.
    void reset();
    bool failed() const { return failed_; }

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    SqliteConnection& db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};
