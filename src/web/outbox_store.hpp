#pragma once
// The outbox on disk: sport records not yet accepted by the web service and the journal of the
// ride in progress, in one SQLite file "outbox.sqlite" of the data folder. Used from the
// outbox's database thread only. A folder in use by another running module leads to a sibling
// folder of this process's own ("<folder>.module-<pid>"), which the folder's next owner takes
// over once that process is gone. When neither can hold the file (missing, unwritable) the
// store lives in memory and says why in `problem()`.
#include "engine/store/sqlite_db.hpp"
#include "web/sport_record.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace web {

struct StoredRecord {
    std::string key;          // 32 hex digits, sent as the Idempotency-Key
    std::string body;         // the form as it goes out
    int attempts = 0;
    bool setAside = false;    // refused by the service for good: kept, never sent again
    bool recovered = false;   // rebuilt from the journal of a ride the module did not live to end
    std::string lastOutcome;
};

struct JournalRow {
    std::string ride;         // id of the ride in progress
    RideKind kind = RideKind::TrackRace;
    std::string accountId;
    std::string shownDistance;
    std::string body;         // the form the ride would upload now
};

// What a start found in the journal.
struct Recovery {
    std::vector<StoredRecord> kept;        // rides long enough: now outbox records
    std::vector<JournalRow> discarded;     // rides too short for a record
};

class OutboxStore {
public:
    // Opens (or creates) the file in `dataDir`; falls back to memory when it cannot.
    explicit OutboxStore(const std::filesystem::path& dataDir);
    ~OutboxStore();
    OutboxStore(const OutboxStore&) = delete;
    OutboxStore& operator=(const OutboxStore&) = delete;

    bool durable() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // What the opening did that the log should tell: a folder of its own, records taken over.
    const std::vector<std::string>& notices() const { return notices_; }

    // Journal rows left by a run that died become records (or go), in one transaction each.
    Recovery recoverJournal();
    // Every record, oldest first.
    std::vector<StoredRecord> records();

    // A new record; `endsRide`, when not empty, is the journal row it replaces, dropped in the
    // same transaction so a crash can neither lose the ride nor count it twice. A full disk
    // first gives up the space held in reserve for this, then throws.
    void add(const StoredRecord& r, const std::string& endsRide);
    // The ride's journal row becomes `body` (when the outbox cannot keep the ride's record, the
    // row stays that record: recovered at the next start under the same key). False when the
    // ride has no row.
    bool rewriteJournal(const std::string& ride, const std::string& body);
    void update(const StoredRecord& r);
    void remove(const std::string& key);

    void writeJournal(const JournalRow& row);
    void dropJournal(const std::string& ride);

    // Space held for the records when the disk fills up: a ride's end must still be kept.
    static constexpr std::size_t reserveBytes = 4u << 20;

private:
    void createSchema();
    void openFolder(const std::filesystem::path& dir);
    void takeOverSiblings(const std::filesystem::path& dataDir);
    void holdReserve();
    bool releaseReserve();

    std::unique_ptr<engine::store::SqliteDb> db_;
    std::string problem_;
    std::vector<std::string> notices_;
    std::filesystem::path folder_;   // where the file is; empty in memory
    int lockFd_ = -1;
};

} // namespace web
