#pragma once
// The outbox of sport records: every record is stored in the data folder before its first
// attempt and leaves only when the web service accepts it (2xx). A lost answer, a timeout, a
// 5xx, 408 or 429 keeps it for another attempt later, 5 s doubling up to 10 min on module
// time, while the module runs and at its next start; any other 4xx sets it aside (kept and
// logged, never sent again). Every attempt carries the record's own random key in the header
// "Idempotency-Key", so the service stores a record once however often it arrives.
//
// The outbox lives on an object that survives scene changes, so an attempt in flight is not
// cut off when the ride's scene goes. Disk work runs on a thread of its own.
#include "engine/net/http_request.hpp"
#include "engine/store/db_worker.hpp"
#include "engine/util/rng.hpp"
#include "engine/world/behaviour.hpp"
#include "web/outbox_store.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace engine { class World; }

namespace web {

class Outbox : public engine::Behaviour {
public:
    static constexpr const char* keyHeader = "Idempotency-Key";
    static constexpr long connectTimeoutMs = 10'000;
    static constexpr long requestTimeoutMs = 30'000;
    // Beyond this many records waiting, a new one is tried once and not kept; so is a record
    // whose form is larger than this (the reference service takes 256 KiB).
    static constexpr std::size_t maxKept = 1000;
    static constexpr std::size_t maxBodyBytes = 1 << 20;

    // The live outbox of `world`, made on first use (it then loads what the last run left).
    static Outbox& Instance(engine::World& world);

    // Queues the form body of one record; `endsRide` is the journal row it replaces. A ride's
    // record takes the ride's key, so that its journal row, should it outlive the record (a
    // full disk, no room in the outbox), is the same record to the service when recovered.
    void add(std::string body, const std::string& endsRide = {});

    // The journal of the ride in progress (see RideJournal). `row` is taken by swapping: the
    // caller gets back buffers of an earlier row to fill next time, so a sample's journal
    // write allocates nothing once the buffers have grown.
    void keepJournal(JournalRow& row);
    void dropJournal(const std::string& ride);
    std::string openRide;     // the ride whose journal is live; empty when none

    std::size_t pending() const;    // records waiting to be accepted, set-aside ones not counted
    std::size_t setAside() const;
    const std::string& last() const { return last_; }
    // True while everything waiting is in the data folder (as a record, or as its ride's
    // journal row) and the ride in progress is journaled there.
    bool durable() const;

    void update(float dt) override;
    void onDestroy() override;
    std::string_view typeName() const override { return "Outbox"; }
    std::span<const engine::Field> fields() const override;

    // A fresh random 128-bit id as 32 hex digits, from the system's entropy, never from the
    // run seed: two seeded runs must not share keys.
    static std::string newKey();

private:
    struct Entry {
        StoredRecord record;
        bool stored = false;     // its write is over, well or not: it may go out
        bool onDisk = false;     // the data folder holds it, as a record or as its ride's journal row
        bool kept = true;        // false: no room in the outbox, tried once
        std::string journal;     // the ride's journal row that stands for it while it is no record on disk
        double due = 0;          // module time of the next attempt
    };
    void open();
    void loaded(Recovery recovery, std::vector<StoredRecord> records, std::string problem);
    void sendNext();
    void attempt(Entry& e);
    void answered(const std::string& key, const engine::net::HttpResponse& r);
    Entry* find(const std::string& key);
    // Runs `op` on the store's thread; `then` runs on the main thread afterwards. A failure is
    // logged once, naming `what`.
    void persist(std::function<void(OutboxStore&)> op, std::string what, std::function<void(bool ok)> then = {});
    // The ride's journal row becomes the record `key` (the outbox could not keep it itself).
    void keepAsJournal(const std::string& key, std::string ride, std::string body);
    void ready(const std::string& key, bool onDisk);
    void erase(const std::string& key);

    inline static Outbox* instance_ = nullptr;

    struct Disk {
        std::unique_ptr<OutboxStore> store;   // made and used on the worker thread only
    };
    std::shared_ptr<Disk> disk_ = std::make_shared<Disk>();
    std::unique_ptr<engine::store::DbWorker> worker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The journal's newest row on its way to the store, and the one job that writes it.
    struct JournalSlot {
        std::mutex mu;
        JournalRow next, writing;
        bool hasNext = false;
    };
    std::shared_ptr<JournalSlot> journalSlot_;
    std::shared_ptr<engine::store::DbWorker::Standing> journalWrite_;
    std::deque<Entry> entries_;
    std::string sending_;          // key of the attempt in flight
    std::uint64_t request_ = 0;
    bool loaded_ = false;
    bool storeDurable_ = true;     // the store is a file, not memory
    bool journalFailed_ = false;   // the last write of the ride in progress failed
    std::string last_ = "none";
    std::string journalTooLarge_;   // the ride whose journal grew too large, said once
    engine::Rng jitter_;
};

} // namespace web
