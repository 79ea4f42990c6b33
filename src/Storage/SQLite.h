// A thin layer over the SQLite C library: one connection, statements that are prepared once and
// reused, and errors that carry SQLite's own code and message. Nothing here locks; the owner of a
// connection serializes its use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kiv::sqlite {

// The error of the statement that failed, as SQLite reported it.
class Error : public std::runtime_error {
public:
    Error(int extendedCode, const std::string& message);
    int code() const { return extendedCode_ & 0xff; }  // the primary result code, e.g. SQLITE_BUSY
    int extendedCode() const { return extendedCode_; }

private:
    int extendedCode_;
};

class Connection {
public:
    enum class Open { creatingIfMissing, existingOnly };

    // Opens the file, creating it unless told not to; ":memory:" opens a private in-memory
    // database.
    explicit Connection(const std::string& path, Open open = Open::creatingIfMissing);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    void setBusyTimeout(int milliseconds);
    // Runs one or more statements that take no parameters.
    void execute(const char* sql);
    [[noreturn]] void fail(int rc) const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as in SQL.
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text);
    void bind(int index, const std::optional<std::string>& text);  // absent binds NULL
    void bindBlob(int index, std::span<const char> bytes);

    // Steps once: true when a row is ready, false when the statement is done.
    bool step();
    // Runs a statement that returns no rows, then makes it ready for the next use.
    void run();
    // Ends the last run; parameters stay bound, so every use binds all of them again.
    void reset();
    // Lets go of bound values, such as a large blob, once they are no longer needed.
    void clearBindings();

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<std::string_view> optionalTextView(int column) const;  // valid until the next step or reset
    std::string_view blob(int column) const;  // valid until the next step or reset

private:
    Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when it goes out of scope, so a throw in the middle of reading rows never
// leaves it holding a read lock.
class Use {
public:
    explicit Use(Statement& s) : s_(s) {}
    ~Use() { s_.reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Statement* operator->() { return &s_; }

private:
    Statement& s_;
};

// A transaction that rolls back unless committed. Writers begin IMMEDIATE so that the write lock is
// taken (and waited for) before anything is changed.
class Transaction {
public:
    enum class Kind { read, write };
    Transaction(Connection& connection, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};

}  // namespace kiv::sqlite
