/*
 * Wraps SQLite's C API: a connection that opens the file read-write, creates it if absent, skips
 * SQLite's own mutex and reports extended result codes, and prepared statements that bind text,
 * integers or NULL, step through rows and are reset for reuse. Every failing call throws
 * SqliteError with the connection's message and extended code. A statement keeps a reference to
 * its connection, so the connection must outlive it.
 */
#include "Sqlite.h"

namespace karvel::service::server {
namespace {

// A null handle means SQLite could not even allocate a connection, so the failure is reported as
// out of memory.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw SqliteError(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"),
                      db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // SQLite may hand back a handle even when opening fails; the message is read from it before it
    // is closed.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError("cannot open database " + path + ": " + message);
    }
    // Codes such as SQLITE_IOERR_WRITE, not just SQLITE_IOERR, then reach SqliteError, where the
    // store tells a full disk from a busy file.
    sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close(db_);
}

void SqliteConnection::exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(db_, sql);
    }
}

std::string SqliteConnection::queryText(const std::string& sql) {
    SqliteStatement statement(*this, sql);
    return statement.step() ? statement.columnText(0) : std::string();
}

int SqliteConnection::changes() const {
    return sqlite3_changes(db_);
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, const std::string& sql)
    : connection_(connection) {
    if (sqlite3_prepare_v3(connection.handle(), sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
        fail(connection.handle(), sql);
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so `value` may be destroyed right after
    // binding.
    if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(connection_.handle(), "bind");
    }
}

void SqliteStatement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        fail(connection_.handle(), "bind");
    }
}

void SqliteStatement::bind(int index, std::optional<std::int64_t> value) {
    if (value) {
        bind(index, *value);
    } else if (sqlite3_bind_null(statement_, index) != SQLITE_OK) {
        fail(connection_.handle(), "bind");
    }
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    // Any result other than a row or the end, such as SQLITE_BUSY, throws; fail never returns.
    fail(connection_.handle(), "step");
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    // Bindings are cleared as well, so a later use that skips a parameter binds NULL rather than
    // the old value.
    sqlite3_clear_bindings(statement_);
}

std::string SqliteStatement::columnText(int index) const {
    const auto* text = sqlite3_column_text(statement_, index);
    // A NULL column reads as an empty string; columnIsNull tells the two apart.
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::int64_t SqliteStatement::columnInt(int index) const {
    return sqlite3_column_int64(statement_, index);
}

bool SqliteStatement::columnIsNull(int index) const {
    return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

}  // namespace karvel::service::server
