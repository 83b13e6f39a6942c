#pragma once
// A small door to SQLite: one connection, statements with bound parameters, transactions.
// Every failure throws SqliteError with SQLite's own message. Not thread-safe: one thread
// owns a connection (see DbWorker).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::store {

struct SqliteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as in the SQL text's "?" order.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    // True while a row is there to read; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void run() { while (step()) {} }
    std::string text(int column) const;
    std::int64_t integer(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb {
public:
    // A file database in WAL mode with full sync: a committed transaction survives a crash and
    // a power loss. The folder must exist.
    static SqliteDb openFile(const std::filesystem::path& file);
    // A database in memory, gone with the connection.
    static SqliteDb openMemory();

    SqliteDb(SqliteDb&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
    SqliteDb& operator=(SqliteDb&&) = delete;
    SqliteDb(const SqliteDb&) = delete;
    ~SqliteDb();

    void exec(std::string_view sql);   // one or more statements without parameters
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }

    // Runs `f` inside one transaction: committed when it returns, rolled back when it throws.
    template <class F> void transaction(F&& f) {
        exec("BEGIN IMMEDIATE");
        try {
            f();
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
        exec("COMMIT");
    }

private:
    explicit SqliteDb(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

} // namespace engine::store
