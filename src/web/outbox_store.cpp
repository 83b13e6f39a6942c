/*
 * Keeps unsent sport records and the ride journal in two SQLite tables, one database per data
 * folder, guarded by a lock file. The constructor takes the lock, opens the file and creates the
 * tables; if a step fails, the same tables are made in memory and the reason is kept in problem_.
 * Records are inserted, updated after attempts and removed by key. A journal row is overwritten
 * while its ride lasts, then replaced by a record in add() or sorted out by recoverJournal() after
 * a run that did not end it.
 */
#include "web/outbox_store.hpp"

#include "web/sport_record.hpp"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace web {

using engine::store::SqliteDb;

namespace {

// Run on each open, hence IF NOT EXISTS: a file from an earlier run keeps its rows. AUTOINCREMENT
// never reuses a seq, so ordering by seq stays insertion order even after removals.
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

// These texts are stored in the file, so they must keep matching kindFrom: a changed word would
// make rows already on disk read back as TrackRace.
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

// Leaves seq and created_at to the table's defaults. The key must be new, since the column is
// UNIQUE.
void insert(SqliteDb& db, const StoredRecord& r) {
    db.prepare("INSERT INTO records (key, body, attempts, set_aside, recovered, last_outcome) VALUES (?, ?, ?, ?, ?, ?)")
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

} // namespace

OutboxStore::OutboxStore(const std::filesystem::path& dataDir) {
    try {
        if (dataDir.empty()) throw std::runtime_error("no data folder is set");
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        if (ec) throw std::runtime_error("cannot create " + dataDir.string() + ": " + ec.message());
        // One module per data folder: a second one would send, and recover, the first one's rides.
        const std::string lock = (dataDir / "outbox.lock").string();
        // Opening the lock file does not claim the folder; the flock below does. O_CLOEXEC keeps a
        // program started by the module from inheriting the descriptor and with it the lock.
        lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) throw std::runtime_error("cannot open " + lock + ": " + std::strerror(errno));
        // LOCK_NB makes a second module fail at once instead of waiting for the first to end. The
        // lock lasts as long as the descriptor stays open, so lockFd_ is held until the
        // destructor.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error(dataDir.string() + " is in use by another running module");
        db_ = std::make_unique<SqliteDb>(SqliteDb::openFile(dataDir / "outbox.sqlite"));
        createSchema();
    } catch (const std::exception& e) {
        // A non-empty problem_ is what makes durable() false. The memory database takes the same
        // calls, but its rows end with this object.
        problem_ = e.what();
        db_ = std::make_unique<SqliteDb>(SqliteDb::openMemory());
        createSchema();
    }
}

OutboxStore::~OutboxStore() {
    // The database closes before the lock goes, so the next module cannot open the file while this
    // one still has it open.
    db_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

void OutboxStore::createSchema() { db_->exec(kSchema); }

Recovery OutboxStore::recoverJournal() {
    Recovery out;
    std::vector<JournalRow> rows;
    auto q = db_->prepare("SELECT ride, kind, account_id, shown_distance, body FROM ride_journal ORDER BY updated_at");
    // Rows are copied out first, so the deletes below do not change the table in the middle of the
    // scan.
    while (q.step())
        rows.push_back({q.text(0), kindFrom(q.text(1)), q.text(2), q.text(3), q.text(4)});
    for (JournalRow& row : rows) {
        const bool keep = worthUploading(row.kind, row.shownDistance, row.accountId);
        StoredRecord r;
        r.key = row.ride;   // the ride's id is random too, and a kept ride needs a key of its own
        r.body = row.body;
        r.recovered = true;
        // One transaction per row: after a crash partway, a ride is either still in the journal or
        // already a record, and the next start handles what is left.
        db_->transaction([&] {
            if (keep) insert(*db_, r);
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
    db_->transaction([&] {
        insert(*db_, r);
        if (!endsRide.empty()) deleteJournal(*db_, endsRide);
    });
}

// Writes just what an attempt changes; key, body and recovered stay as inserted. A key no longer
// in the table updates nothing.
void OutboxStore::update(const StoredRecord& r) {
    db_->prepare("UPDATE records SET attempts = ?, set_aside = ?, last_outcome = ? WHERE key = ?")
        .bind(1, std::int64_t{r.attempts})
        .bind(2, std::int64_t{r.setAside})
        .bind(3, r.lastOutcome)
        .bind(4, r.key)
        .run();
}

void OutboxStore::remove(const std::string& key) { db_->prepare("DELETE FROM records WHERE key = ?").bind(1, key).run(); }

void OutboxStore::writeJournal(const JournalRow& row) {
    // The upsert keeps one row per ride: the first sample inserts it, later ones overwrite it with
    // the newest form and time.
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
