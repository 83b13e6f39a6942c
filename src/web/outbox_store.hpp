#pragma once
// The outbox on disk: sport records not yet accepted by the web service and the journal of the
// ride in progress, in one SQLite file "outbox.sqlite" of the data folder. Used from the
// outbox's database thread only. When the folder cannot hold the file (missing, unwritable,
// in use by another module) the store lives in memory and says why in `problem()`.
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

    // Journal rows left by a run that died become records (or go), in one transaction each.
    Recovery recoverJournal();
    // Every record, oldest first.
    std::vector<StoredRecord> records();

    // A new record; `endsRide`, when not empty, is the journal row it replaces, dropped in the
    // same transaction so a crash can neither lose the ride nor count it twice.
    void add(const StoredRecord& r, const std::string& endsRide);
    void update(const StoredRecord& r);
    void remove(const std::string& key);

    void writeJournal(const JournalRow& row);
    void dropJournal(const std::string& ride);

private:
    void createSchema();

    std::unique_ptr<engine::store::SqliteDb> db_;
    std::string problem_;
    int lockFd_ = -1;
};

} // namespace web
