/*
 * Keeps unsent sport records and ride journal rows in one SQLite file, guarded by a lock file that
 * ties the folder to a single process. Opening locks first, then opens the database, then pulls in
 * what other processes left beside it; any failure on that path ends in an in-memory database
 * instead. Journal rows turn into records through recoverJournal(), which takes every row for a
 * dead ride's, so it has to run before the current ride writes one, and before records() if the
 * list is to hold the recovered rides. Writes that touch both tables share one transaction.
 */
#include "web/outbox_store.hpp"

#include "web/sport_record.hpp"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace web {

using engine::store::SqliteDb;

namespace {

// Runs at every opening, so IF NOT EXISTS leaves existing tables as they are: a column added here
// does not reach a file made earlier. UNIQUE on `key` is what INSERT OR IGNORE relies on.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS records (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  key TEXT NOT NULL UNIQUE,
  body TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  set_aside INTEGER NOT NULL DEFAULT 0,
  recovered INTEGER NOT NULL DEFAULT 0,
  last_outcome TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS ride_journal (
  ride TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  account_id TEXT NOT NULL,
  shown_distance TEXT NOT NULL,
  body TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)";

// These texts are stored on disk and read back by kindFrom, which takes unknown text for
// TrackRace. Renaming "pk" would change how old rows are judged: a head-to-head ride of 0.3 passes
// its limit of 0.1 but would miss the 0.5 of the others.
const char* kindText(RideKind k) {
    if (k == RideKind::HeadToHead) return "pk";
    if (k == RideKind::FreeRide) return "free";
    return "track";   // the only other ride that journals
}

RideKind kindFrom(const std::string& t) {
    if (t == "pk") return RideKind::HeadToHead;
    if (t == "free") return RideKind::FreeRide;
    return RideKind::TrackRace;
}

// `orIgnore`: a record of that key already there stays as it is.
void insert(SqliteDb& db, const StoredRecord& r, bool orIgnore = false) {
    db.prepare(std::string(orIgnore ? "INSERT OR IGNORE" : "INSERT") + " INTO records (key, body, attempts, set_aside, recovered, last_outcome) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, r.key)
        .bind(2, r.body)
        .bind(3, std::int64_t{r.attempts})
        .bind(4, std::int64_t{r.setAside})
        .bind(5, std::int64_t{r.recovered})
        .bind(6, r.lastOutcome)
        .run();
}

void deleteJournal(SqliteDb& db, const std::string& ride) {
    db.prepare("DELETE FROM ride_journal WHERE ride = ?").bind(1, ride).run();
}

// A transaction that stays usable after a failed write: SQLite rolls some back on its own (a
// full disk, an I/O error), and a ROLLBACK then would throw in place of the real failure.
template <class F> void inTransaction(SqliteDb& db, F&& f) {
    // Takes the write lock at once, not at the first write. It stands outside the try because a
    // failed BEGIN leaves nothing to roll back. SQLite does not nest transactions, so `f` must not
    // call inTransaction itself.
    db.exec("BEGIN IMMEDIATE");
    try {
        f();
        db.exec("COMMIT");
    } catch (...) {
        try {
            db.exec("ROLLBACK");
        } catch (const engine::store::SqliteError&) {
        }
        // The first error goes on to the caller; OutboxStore::add decides on it whether to retry.
        throw;
    }
}

// The folder's lock, or -1 when another running module holds it.
int lockFolder(const std::filesystem::path& dir) {
    const std::string lock = (dir / "outbox.lock").string();
    // The lock belongs to this descriptor, not to the file's existence: the kernel drops it when
    // the process dies, so a leftover outbox.lock blocks nobody. O_CLOEXEC keeps a program started
    // by exec from inheriting it. The caller must keep the descriptor open as long as it uses the
    // folder.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + lock + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}

std::filesystem::path withoutTrailingSlash(const std::filesystem::path& p) {
    // "/a/data/" has an empty filename and would give the sibling prefix ".module-" inside the
    // folder itself; cut to "/a/data" it gives "data.module-" beside it.
    std::filesystem::path n = p.lexically_normal();
    return n.has_filename() ? n : n.parent_path();
}

// "<folder>.module-": the start of the names of the folders second modules keep apart.
std::string siblingPrefix(const std::filesystem::path& dataDir) { return dataDir.filename().string() + ".module-"; }

} // namespace

OutboxStore::OutboxStore(const std::filesystem::path& given) {
    try {
        if (given.empty()) throw std::runtime_error("no data folder is set");
        const std::filesystem::path dataDir = withoutTrailingSlash(given);
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        if (ec) throw std::runtime_error("cannot create " + dataDir.string() + ": " + ec.message());
        // One module per folder: a second one would send, and recover, the first one's rides.
        lockFd_ = lockFolder(dataDir);
        // Only the holder of the main folder collects siblings. With "/a/data" taken, process 42
        // works in "/a/data.module-42".
        if (lockFd_ >= 0) {
            openFolder(dataDir);
            takeOverSiblings(dataDir);
        } else {
            // Kept in memory, its records would be lost when it quits with the service down.
            const auto own = dataDir.parent_path() / (siblingPrefix(dataDir) + std::to_string(::getpid()));
            std::filesystem::create_directories(own, ec);
            if (ec) throw std::runtime_error(dataDir.string() + " is in use by another running module, and " + own.string() +
                                             " cannot be created: " + ec.message());
            // This lock tells the main folder's next owner that the process still runs and its
            // records must stay put.
            lockFd_ = lockFolder(own);
            if (lockFd_ < 0) throw std::runtime_error(own.string() + " is in use by another running module");
            openFolder(own);
            notices_.push_back(dataDir.string() + " is in use by another running module: this one keeps its sport records in " +
                               own.string() + " until the folder's next owner takes them over");
        }
    } catch (const std::exception& e) {
        problem_ = e.what();
        // An empty folder turns holdReserve and releaseReserve into no-ops, while the non-empty
        // problem makes durable() false.
        folder_.clear();
        db_ = std::make_unique<SqliteDb>(SqliteDb::openMemory());
        createSchema();
    }
}

void OutboxStore::openFolder(const std::filesystem::path& dir) {
    db_ = std::make_unique<SqliteDb>(SqliteDb::openFile(dir / "outbox.sqlite"));
    createSchema();
    // Set only once the file is open and has its tables, and before holdReserve, which does
    // nothing without it.
    folder_ = dir;
    holdReserve();
}

// The folders second modules kept while this folder was in use: whatever a module that has
// quit left there comes here, in one transaction each, and its folder goes.
void OutboxStore::takeOverSiblings(const std::filesystem::path& dataDir) {
    std::error_code ec;
    const std::string prefix = siblingPrefix(dataDir);
    // Collected first, since the loop below removes folders from the directory being listed.
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir.parent_path(), ec)) {
        std::error_code kind;
        if (entry.is_directory(kind) && entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    for (const auto& dir : found) {
        int fd = -1;
        try {
            fd = lockFolder(dir);
            if (fd < 0) continue;   // its module still runs
            const auto file = dir / "outbox.sqlite";
            if (std::filesystem::exists(file)) {
                db_->prepare("ATTACH DATABASE ? AS other").bind(1, file.string()).run();
                try {
                    inTransaction(*db_, [&] {
                        // `seq` is left out, so the records are numbered anew behind those already
                        // here, in their old order. The journal copy names no columns and needs
                        // both tables to have the same ones in the same order; recoverJournal
                        // later treats its rows like this folder's own.
                        db_->exec("INSERT OR IGNORE INTO records (key, body, attempts, set_aside, recovered, last_outcome, created_at) "
                                  "SELECT key, body, attempts, set_aside, recovered, last_outcome, created_at FROM other.records ORDER BY seq;"
                                  "INSERT OR IGNORE INTO ride_journal SELECT * FROM other.ride_journal;");
                    });
                } catch (...) {
                    db_->exec("DETACH DATABASE other");
                    throw;
                }
                // Frees the name "other" for the next folder, as the failure path above does too.
                db_->exec("DETACH DATABASE other");
            }
            ::close(fd);
            // Keeps the handler below from closing the descriptor a second time.
            fd = -1;
            std::filesystem::remove_all(dir, ec);
            notices_.push_back("the sport records a second module kept in " + dir.string() + " are taken over");
        } catch (const std::exception& e) {
            if (fd >= 0) ::close(fd);
            // A folder that fails is only reported: the loop goes on, and the store stays on its
            // own file instead of falling back to memory.
            notices_.push_back("the sport records a second module kept in " + dir.string() + " cannot be taken over: " + e.what());
        }
    }
}

void OutboxStore::holdReserve() {
    if (folder_.empty()) return;
    const auto file = folder_ / "outbox.reserve";
    std::error_code ec;
    // On an error file_size returns the largest value, which passes the comparison, so `ec` must
    // be checked as well.
    if (std::filesystem::file_size(file, ec) >= reserveBytes && !ec) return;
    // Not on a disk close to full: writing it would take, for a while, the space others need.
    const auto room = std::filesystem::space(folder_, ec);
    if (ec || room.available < 2 * reserveBytes) return;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string block(64 * 1024, '\0');
        // Real blocks, 64 of 64 KiB for the 4 MiB, since a file merely set to that size could be
        // sparse and hold no space.
        for (std::size_t n = 0; out && n < reserveBytes; n += block.size()) out.write(block.data(), std::streamsize(block.size()));
        out.flush();
        if (out) return;
    }
    std::filesystem::remove(file, ec);   // a part of it would only take space the records need
}

bool OutboxStore::releaseReserve() {
    if (folder_.empty()) return false;
    std::error_code ec;
    return std::filesystem::remove(folder_ / "outbox.reserve", ec);
}

OutboxStore::~OutboxStore() {
    // The database closes before the lock goes, so the next owner never opens the file while this
    // one still has it.
    db_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

void OutboxStore::createSchema() { db_->exec(kSchema); }

Recovery OutboxStore::recoverJournal() {
    Recovery out;
    std::vector<JournalRow> rows;
    auto q = db_->prepare("SELECT ride, kind, account_id, shown_distance, body FROM ride_journal ORDER BY updated_at");
    while (q.step())
        rows.push_back({q.text(0), kindFrom(q.text(1)), q.text(2), q.text(3), q.text(4)});
    // The rows were read to the end first, because each pass deletes from the table the query
    // reads.
    for (JournalRow& row : rows) {
        const bool keep = worthUploading(row.kind, row.shownDistance, row.accountId);
        StoredRecord r;
        r.key = row.ride;   // the ride's id is random too, and a kept ride needs a key of its own
        r.body = row.body;
        r.recovered = true;
        inTransaction(*db_, [&] {
            if (keep) insert(*db_, r, true);   // the ride's record may have been kept under its key
            deleteJournal(*db_, row.ride);
        });
        if (keep) out.kept.push_back(std::move(r));
        else out.discarded.push_back(std::move(row));
    }
    return out;
}

std::vector<StoredRecord> OutboxStore::records() {
    std::vector<StoredRecord> out;
    auto q = db_->prepare("SELECT key, body, attempts, set_aside, recovered, last_outcome FROM records ORDER BY seq");
    while (q.step()) {
        StoredRecord r;
        r.key = q.text(0);
        r.body = q.text(1);
        r.attempts = static_cast<int>(q.integer(2));
        r.setAside = q.integer(3) != 0;
        r.recovered = q.integer(4) != 0;
        r.lastOutcome = q.text(5);
        out.push_back(std::move(r));
    }
    return out;
}

void OutboxStore::add(const StoredRecord& r, const std::string& endsRide) {
    auto write = [&] {
        inTransaction(*db_, [&] {
            insert(*db_, r);
            if (!endsRide.empty()) deleteJournal(*db_, endsRide);
        });
    };
    // A retry is sound because the failed transaction was undone whole. Without a reserve to give
    // up the first error is rethrown; a second failure goes straight to the caller.
    try {
        write();
    } catch (const engine::store::SqliteError&) {
        if (!releaseReserve()) throw;
        write();   // with the space that was held for this
    }
}

bool OutboxStore::rewriteJournal(const std::string& ride, const std::string& body) {
    bool found = false;
    // Only the body changes. Kind, account and distance stay as last journaled, and recoverJournal
    // judges the ride by them.
    inTransaction(*db_, [&] {
        auto q = db_->prepare("SELECT 1 FROM ride_journal WHERE ride = ?");
        q.bind(1, ride);
        found = q.step();
        if (found) db_->prepare("UPDATE ride_journal SET body = ? WHERE ride = ?").bind(1, body).bind(2, ride).run();
    });
    return found;
}

void OutboxStore::update(const StoredRecord& r) {
    // Key, body and the recovered mark are fixed at insertion. A key no longer present changes no
    // row and raises no error.
    db_->prepare("UPDATE records SET attempts = ?, set_aside = ?, last_outcome = ? WHERE key = ?")
        .bind(1, std::int64_t{r.attempts})
        .bind(2, std::int64_t{r.setAside})
        .bind(3, r.lastOutcome)
        .bind(4, r.key)
        .run();
}

void OutboxStore::remove(const std::string& key) {
    db_->prepare("DELETE FROM records WHERE key = ?").bind(1, key).run();
    holdReserve();   // again, once a full disk made room
}

void OutboxStore::writeJournal(const JournalRow& row) {
    // One row per ride, replaced at each sample. A failure here throws without spending the
    // reserve, which is left for add().
    db_->prepare("INSERT INTO ride_journal (ride, kind, account_id, shown_distance, body, updated_at) "
                 "VALUES (?, ?, ?, ?, ?, datetime('now')) ON CONFLICT(ride) DO UPDATE SET kind = excluded.kind, "
                 "account_id = excluded.account_id, shown_distance = excluded.shown_distance, body = excluded.body, "
                 "updated_at = excluded.updated_at")
        .bind(1, row.ride)
        .bind(2, kindText(row.kind))
        .bind(3, row.accountId)
        .bind(4, row.shownDistance)
        .bind(5, row.body)
        .run();
}

void OutboxStore::dropJournal(const std::string& ride) { deleteJournal(*db_, ride); }

} // namespace web
