/*
 * Wraps SQLite's C calls so that a failed open, prepare, bind, step or exec becomes a SqliteError.
 * Statements are compiled against an open connection, have their parameters bound, and are then
 * stepped row by row while the column readers copy values out. Each class frees its own handle in
 * its destructor.
 */
#include "engine/store/sqlite_db.hpp"

#include <sqlite3.h>

#include <climits>

namespace engine::store {

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

sqlite3* open(const std::string& name, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which owns the message, so the text is copied
        // before the close.
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw SqliteError("cannot open " + name + ": " + why);
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

} // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // The length is passed because a string_view need not end in a zero. Only the first statement
    // in the text is compiled.
    if (sql.size() > INT_MAX || sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        fail(db, "cannot prepare '" + std::string(sql.substr(0, 60)) + "'");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
    if (text.size() > INT_MAX ||
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "cannot bind a text");
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "cannot bind a number");
    return *this;
}

bool Statement::step() {
    switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: fail(db_, "statement failed");
    }
}

std::string Statement::text(int column) const {
    // The text is fetched before its byte count, since fetching may convert the value. A NULL
    // column reads as an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

SqliteDb SqliteDb::openFile(const std::filesystem::path& file) {
    SqliteDb db(open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX));
    // WAL: a commit appends to the log and syncs it once; FULL makes that sync happen at every
    // commit, so what was committed is on the disk before the caller hears so.
    db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA busy_timeout = 2000;");
    return db;
}

SqliteDb SqliteDb::openMemory() { return SqliteDb(open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX)); }

SqliteDb::~SqliteDb() {
    // A moved-from object holds null. With close_v2 the connection lingers until its last
    // statement is finalized.
    if (db_) sqlite3_close_v2(db_);
}

void SqliteDb::exec(std::string_view sql) {
    char* err = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw SqliteError(why);
    }
}

} // namespace engine::store
