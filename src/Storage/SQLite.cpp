/*
 * Wraps SQLite's C calls so that failures in preparing, binding, stepping and executing meet in
 * Connection::fail, which turns them into a thrown Error. A statement is prepared in its
 * constructor, then bound, stepped, read column by column and reset for the next round. Statements
 * and transactions hold a reference to their connection and use its handle, so the connection must
 * outlive them.
 */
#include "Storage/SQLite.h"

#include <sqlite3.h>

namespace kiv::sqlite {

Error::Error(int extendedCode, const std::string& message)
    : std::runtime_error(message), extendedCode_(extendedCode) {}

Connection::Connection(const std::string& path, Open open) {
    // The owner serializes every use, so SQLite's own mutex would only add cost.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (open == Open::creatingIfMissing) flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the details live in it,
        // so message and code are copied out before the close. Without a handle, as when memory
        // runs out, only rc is left to describe the failure.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw Error(code, message + " (" + path + ")");
    }
}

Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::setBusyTimeout(int milliseconds) {
    if (int rc = sqlite3_busy_timeout(db_, milliseconds); rc != SQLITE_OK) fail(rc);
}

void Connection::execute(const char* sql) {
    if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) fail(rc);
}

void Connection::fail(int rc) const {
    int code = sqlite3_extended_errcode(db_);
    // The low byte is the primary code: 2067, a broken UNIQUE constraint, gives 19,
    // SQLITE_CONSTRAINT. When the connection's stored code belongs to another kind of failure than
    // rc, rc wins.
    if ((code & 0xff) != (rc & 0xff)) code = rc;
    throw Error(code, sqlite3_errmsg(db_));
}

Statement::Statement(Connection& connection, std::string_view sql) : connection_(connection) {
    int rc = sqlite3_prepare_v3(connection.handle(), sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) connection.fail(rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, std::int64_t value) {
    if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) connection_.fail(rc);
}

void Statement::bind(int index, double value) {
    if (int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) connection_.fail(rc);
}

void Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's string may go
    // away before the statement is stepped.
    int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) connection_.fail(rc);
}

void Statement::bind(int index, const std::optional<std::string>& text) {
    if (text) return bind(index, std::string_view(*text));
    if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) connection_.fail(rc);
}

void Statement::bindBlob(int index, std::span<const char> bytes) {
    // A zero-length blob, not NULL, when the span is empty: the column is NOT NULL.
    static const char empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    int rc = sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) connection_.fail(rc);
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // fail never returns, which is why no value follows; SQLITE_BUSY ends here as well.
    connection_.fail(rc);
}

void Statement::run() {
    Use use(*this);
    while (step()) {
    }
}

// The result is ignored because sqlite3_reset repeats the error of the last step, which step() has
// already thrown.
void Statement::reset() { sqlite3_reset(stmt_); }

void Statement::clearBindings() { sqlite3_clear_bindings(stmt_); }

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
    // The text call comes before sqlite3_column_bytes, as it may convert the value to UTF-8 and
    // the length must count the converted form. NULL reads as an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

std::optional<std::string_view> Statement::optionalTextView(int column) const {
    if (isNull(column)) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

std::string_view Statement::blob(int column) const {
    // SQLite returns a null pointer for a zero-length blob, so that and NULL both give an empty
    // view.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection) {
    connection.execute(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    // Some errors (a full disk, an I/O error) have already rolled the transaction back.
    if (open_ && !sqlite3_get_autocommit(connection_.handle()))
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    // If COMMIT throws, open_ stays true and the destructor still rolls back whatever is left
    // open.
    connection_.execute("COMMIT");
    open_ = false;
}

}  // namespace kiv::sqlite
