/*
 * Uploads sport records one at a time and stores them through a worker thread, so that unsent ones
 * can go on in the next run. add queues an entry in memory and posts its write; ready then lets it
 * go, sendNext picks the first due entry, and answered erases it, sets it aside or schedules a
 * retry. The entries and flags are used on the main thread, the store behind disk_ in worker jobs.
 * Nothing is sent until the job posted by open has finished and loaded has run. The ride in
 * progress has a journal row, under the key its record will take.
 */
#include "web/outbox.hpp"

#include "engine/core/assert.hpp"
#include "engine/net/http_client.hpp"
#include "engine/util/text.hpp"
#include "engine/world/object.hpp"
#include "engine/world/world.hpp"
#include "session/process_records.hpp"
#include "web/retry_policy.hpp"
#include "web/web_request.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

namespace web {

using engine::net::HttpResponse;

namespace {

std::string shortKey(const std::string& key) { return key.substr(0, 8); }

std::string outcomeOf(const HttpResponse& r) {
    if (r.networkError) return "no answer: " + r.error;
    return "HTTP " + std::to_string(r.status);
}

} // namespace

// Four 32-bit numbers, eight hex digits each, make 32 characters. Each snprintf also writes a
// terminator, which the next call overwrites; the last starts at 24 and ends at out[32], hence the
// 33 bytes.
std::string Outbox::newKey() {
    std::random_device rd;
    char out[33];
    for (int i = 0; i < 4; ++i) std::snprintf(out + 8 * i, 9, "%08x", static_cast<unsigned>(rd()));
    return std::string(out, 32);
}

Outbox& Outbox::Instance(engine::World& world) {
    // onDestroy clears instance_, so a pointer that is set can be asked for its world. Another
    // world, or a holder already going, gets a new outbox.
    if (instance_ && &instance_->world() == &world && !instance_->object().gone()) return *instance_;
    engine::Object& holder = world.create("Outbox");
    world.keepAcrossScenes(holder);
    instance_ = &holder.add<Outbox>();
    instance_->open();
    // The lookup checks again when it is called, since instance_ may by then be null or belong to
    // another world.
    world.addInstance("Outbox", [&world]() -> engine::Behaviour* {
        return instance_ && &instance_->world() == &world ? instance_ : nullptr;
    });
    return *instance_;
}

void Outbox::open() {
    if (worker_) return;
    jitter_ = world().makeRng("outbox");
    worker_ = std::make_unique<engine::store::DbWorker>(world().mainQueue());
    // The job holds its own share of the disk state and does not touch this object. The shared
    // results below are filled by the job and read by the completion that follows it, so they need
    // no lock.
    auto disk = disk_;
    auto recovery = std::make_shared<Recovery>();
    auto records = std::make_shared<std::vector<StoredRecord>>();
    auto problem = std::make_shared<std::string>();
    auto notices = std::make_shared<std::vector<std::string>>();
    const std::filesystem::path dir = world().dataDir;
    std::weak_ptr<bool> alive = alive_;
    worker_->post(
        [disk, dir, recovery, records, problem, notices] {
            try {
                // Opened on the worker, so slow disk work does not hold up a frame. loaded only
                // logs the recovery and queues what records returns, so the journal is recovered
                // before the records are read.
                disk->store = std::make_unique<OutboxStore>(dir);
                *problem = disk->store->problem();
                *notices = disk->store->notices();
                *recovery = disk->store->recoverJournal();
                *records = disk->store->records();
            } catch (const std::exception& e) {
                *problem = e.what();
            }
        },
        [this, alive, recovery, records, problem, notices] {
            // onDestroy resets alive_ on the main thread, where this completion also runs, so the
            // check must come before the first use of this.
            if (alive.expired()) return;
            for (const std::string& n : *notices) world().log().log(n);
            loaded(std::move(*recovery), std::move(*records), std::move(*problem));
        });
}

void Outbox::loaded(Recovery recovery, std::vector<StoredRecord> records, std::string problem) {
    auto& log = world().log();
    if (!problem.empty()) {
        // From here on persist stays quiet about failed writes: the one message below already
        // covers them.
        storeDurable_ = false;
        for (Entry& e : entries_) e.onDisk = false;
        log.error("sport records cannot be kept in the data folder (" + problem +
                  "); they are sent and retried only while the module runs");
    }
    for (const JournalRow& row : recovery.discarded)
        log.log("the ride the last run did not end covered " + row.shownDistance + ", too short for a record: dropped");
    for (const StoredRecord& r : recovery.kept)
        log.log("the ride the last run did not end is recovered as sport record " + shortKey(r.key));
    // What the last run left goes first, in its order; records added since follow.
    std::deque<Entry> before;
    for (StoredRecord& r : records) {
        // A record already queued in memory keeps that entry, so one key does not get two.
        if (find(r.key)) continue;
        // Due at once: the wait set in the last run is not carried over, but the attempts counted
        // in the record still go into retryDelay.
        before.push_back({std::move(r), true, storeDurable_, true, {}, world().time()});
    }
    for (Entry& e : entries_) before.push_back(std::move(e));
    entries_ = std::move(before);
    // Opens the gate in sendNext. Earlier, a new record could overtake the old ones, and the queue
    // is replaced just above.
    loaded_ = true;
    sendNext();
}

// The pointer is good only until the queue is changed by erase or loaded, so callbacks keep the
// key and search again.
Outbox::Entry* Outbox::find(const std::string& key) {
    for (Entry& e : entries_)
        if (e.record.key == key) return &e;
    return nullptr;
}

// Runs op on the worker, then calls then on the main thread with true if op did not throw. then
// also runs after a failure, but not once the outbox is destroyed. The text in what completes the
// sentence "the outbox could not ...".
void Outbox::persist(std::function<void(OutboxStore&)> op, std::string what, std::function<void(bool)> then) {
    auto disk = disk_;
    auto error = std::make_shared<std::string>();
    std::weak_ptr<bool> alive = alive_;
    worker_->post(
        [disk, op = std::move(op), error] {
            // Opening the store threw: the job reports a failure, so callers fall back to sending
            // from memory.
            if (!disk->store) {
                *error = "the outbox is not open";
                return;
            }
            try {
                op(*disk->store);
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [this, alive, error, what = std::move(what), then = std::move(then)] {
            if (alive.expired()) return;
            if (!error->empty() && storeDurable_)
                world().log().error("the outbox could not " + what + ": " + *error);
            if (then) then(error->empty());
        });
}

// endsRide is the key of the ride this record completes, or empty. Reusing it as the record's key
// means the journal row and the record go to the service under one key, whichever copy is sent.
void Outbox::add(std::string body, const std::string& endsRide) {
    Entry e;
    e.record.key = endsRide.empty() ? newKey() : endsRide;
    e.record.body = std::move(body);
    e.journal = endsRide;
    if (!endsRide.empty()) journalFailed_ = false;   // no ride in progress now: the record speaks for it
    const std::string key = e.record.key;
    // Counted before the new entry joins: with maxKept records pending, this one is the first not
    // kept. Records set aside do not count.
    const bool full = pending() >= maxKept;
    const bool fits = e.record.body.size() <= maxBodyBytes;
    e.kept = !full && fits;
    if (!e.kept) {
        const std::string why = full ? "the outbox holds " + std::to_string(maxKept) + " records"
                                     : "the form is " + std::to_string(e.record.body.size()) + " bytes";
        if (endsRide.empty()) {
            world().log().error(why + ": sport record " + shortKey(key) + " is tried once and not kept");
            // Nothing was written, but sendNext skips entries that are not marked stored. The next
            // update sends it.
            e.stored = true;
            e.due = world().time();
            entries_.push_back(std::move(e));
            return;
        }
        // The ride's journal row stays, under the same key, and is recovered at the next start
        // unless this one attempt is accepted.
        world().log().error(why + ": sport record " + shortKey(key) + " is tried once; the ride's journal keeps it" +
                            (fits ? "" : " as it was at its last sample that fit") + " for the next start");
        // A body that fits replaces the row's last sample. One that does not leaves the row alone
        // and goes straight to ready, marked as not on disk. The copy is taken before the entry is
        // moved away.
        std::string copy = fits ? e.record.body : std::string();
        entries_.push_back(std::move(e));
        if (fits) keepAsJournal(key, endsRide, std::move(copy));
        else ready(key, false);
        return;
    }
    // The worker needs its own copy, as the entry stays with the main thread.
    StoredRecord copy = e.record;
    entries_.push_back(std::move(e));
    // The first attempt waits until the record is on disk.
    persist([copy, endsRide](OutboxStore& s) { s.add(copy, endsRide); }, "store sport record " + shortKey(key),
            [this, key, endsRide](bool ok) {
                Entry* stored = find(key);
                if (!stored) return;
                if (ok) {
                    // The stored record now stands for the ride, so answered has to remove that
                    // record and not a journal row.
                    stored->journal.clear();
                    ready(key, storeDurable_);
                } else if (!endsRide.empty()) {
                    // Sent from memory; the ride's journal row stands for it on disk.
                    keepAsJournal(key, endsRide, stored->record.body);
                } else {
                    // Without a ride there is no row to fall back on: the record is sent and
                    // retried from memory while the module runs.
                    ready(key, false);
                }
            });
}

// Puts the final body into the ride's journal row. Each outcome ends in ready, so the upload goes
// ahead and only the on-disk mark differs: true when a row was found and rewritten in a working
// store. After a failed write the entry keeps its journal key, since an earlier row may still be
// there.
void Outbox::keepAsJournal(const std::string& key, std::string ride, std::string body) {
    auto found = std::make_shared<bool>(false);
    persist([ride = std::move(ride), body = std::move(body), found](OutboxStore& s) { *found = s.rewriteJournal(ride, body); },
            "keep sport record " + shortKey(key) + " as its ride's journal row", [this, key, found](bool ok) {
                Entry* e = find(key);
                if (e && ok && !*found) e->journal.clear();   // the ride never got a row: nothing stands for it
                ready(key, ok && *found && storeDurable_);
            });
}

// Ends the wait for the first write. It is called after failures too, with onDisk false, or the
// record would stay in the queue unsent.
void Outbox::ready(const std::string& key, bool onDisk) {
    if (Entry* e = find(key)) {
        e->stored = true;
        e->onDisk = onDisk;
        e->due = world().time();
    }
    sendNext();
}

// Removing an entry can invalidate pointers and references to the others, so answered returns
// right after calling this.
void Outbox::erase(const std::string& key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.record.key == key; });
    if (it != entries_.end()) entries_.erase(it);
}

// Takes the row by swapping, so the caller gets back an older row, whose buffers it can refill,
// and must not read it as its own sample. A row that is too large is left untouched.
void Outbox::keepJournal(JournalRow& row) {
    if (row.body.size() > maxBodyBytes) {
        // Said once per ride: later samples of the same ride find its key in journalTooLarge_.
        if (journalTooLarge_ != row.ride)
            world().log().error("the ride's record is " + std::to_string(row.body.size()) +
                                " bytes: its journal keeps it as it was at the last sample that fit");
        journalTooLarge_ = row.ride;
        return;
    }
    if (!journalWrite_) {
        // Made at the first sample of the first ride: every later sample reuses it.
        auto slot = journalSlot_ = std::make_shared<JournalSlot>();
        journalWrite_ = std::make_shared<engine::store::DbWorker::Standing>([this, slot, disk = disk_, alive = std::weak_ptr<bool>(alive_)] {
            {
                std::lock_guard lock(slot->mu);
                // The newest row wins. If three samples are posted while the worker is busy, the
                // first job writes the third sample, and the other two find hasNext false and
                // return an empty completion.
                if (!slot->hasNext) return engine::MainQueue::Job();   // a write that ran before took this row
                // writing is used by the worker alone, next under the lock. Swapping them keeps
                // the lock short, so the main thread does not wait for the disk.
                std::swap(slot->writing, slot->next);
                slot->hasNext = false;
            }
            std::string error;
            if (!disk->store) {
                error = "the outbox is not open";
            } else {
                try {
                    disk->store->writeJournal(slot->writing);
                } catch (const std::exception& e) {
                    error = e.what();
                }
            }
            // The completion, on the main thread: the outcome travels in it, not through the slot.
            return engine::MainQueue::Job([this, alive, ride = slot->writing.ride, error = std::move(error)] {
                if (alive.expired()) return;
                if (!error.empty() && storeDurable_) world().log().error("the outbox could not journal the ride in progress: " + error);
                // The outcome may arrive after another ride has begun, so it counts only for the
                // ride it was written for. A later successful write clears the mark again.
                if (openRide == ride) journalFailed_ = !error.empty();
            });
        });
    }
    {
        std::lock_guard lock(journalSlot_->mu);
        // Overwrites a sample the worker has not taken yet: each row holds the ride's whole record
        // so far, so only the latest matters.
        std::swap(journalSlot_->next, row);
        journalSlot_->hasNext = true;
    }
    worker_->post(journalWrite_);
}

void Outbox::dropJournal(const std::string& ride) {
    if (ride.empty()) return;
    // The failure mark belongs to the open ride; left set, it would keep durable false after the
    // ride is gone.
    if (openRide == ride) {
        openRide.clear();
        journalFailed_ = false;
    }
    persist([ride](OutboxStore& s) { s.dropJournal(ride); }, "drop the journal of the ride");
}

// With an empty queue the two flags decide alone, as all_of is true for no entries.
bool Outbox::durable() const {
    if (!storeDurable_ || journalFailed_) return false;
    return std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.onDisk; });
}

// Records set aside stay in the queue but are left out here, so refused ones do not use up the
// maxKept limit.
std::size_t Outbox::pending() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.record.setAside; }));
}

std::size_t Outbox::setAside() const { return entries_.size() - pending(); }

// A retry's due time passes without an event of its own, so each frame looks for it.
void Outbox::update(float) { sendNext(); }

// Also called straight from completions, so an upload needs no frame to go on: a host that
// only drains the main queue while it waits for the network sees it through.
void Outbox::sendNext() {
    if (!loaded_ || !sending_.empty()) return;
    const double now = world().time();
    for (Entry& e : entries_) {
        // Takes the first due entry in queue order, so a waiting one does not block those behind
        // it: with A due at 40 and B at 10, B goes at 12.
        if (e.stored && !e.record.setAside && e.due <= now) {
            attempt(e);
            return;
        }
    }
}

void Outbox::attempt(Entry& e) {
    // One attempt in flight: request_ is the one handle onDestroy cancels, and the answer
    // clears the one key.
    RIDE_ASSERT(sending_.empty());
    engine::net::HttpRequest req;
    req.method = "POST";
    req.url = session::Config::saveUserSportData;
    req.body = e.record.body;
    req.contentType = "application/x-www-form-urlencoded";
    // Repeated attempts carry the same key, so the service can match a retry with an upload whose
    // answer was lost.
    req.headers.push_back({keyHeader, e.record.key});
    req.connectTimeoutMs = connectTimeoutMs;
    req.timeoutMs = requestTimeoutMs;
    req.maxBodyBytes = webRequest::maxAnswerBytes;   // the answer is only logged: never all of a huge one
    // Set before the send, so that sendNext starts no second attempt until the answer clears it.
    sending_ = e.record.key;
    std::weak_ptr<bool> alive = alive_;
    request_ = world().service<engine::net::HttpClient>().send(std::move(req), [this, alive, key = e.record.key](HttpResponse& r) {
        if (alive.expired()) return;
        // Cleared before the answer is handled, or the sendNext below would find an upload still
        // in flight and stop.
        sending_.clear();
        world().guarded("sport record answer", [&] { answered(key, r); });
        sendNext();
    });
}

// Works out what the answer means for the record and brings the disk copy into line. A record may
// have left the queue by then, and its answer is ignored.
void Outbox::answered(const std::string& key, const HttpResponse& r) {
    auto& log = world().log();
    Entry* e = find(key);
    if (!e) return;
    StoredRecord& rec = e->record;
    // Counted before retryDelay reads it, so the first failure passes 1.
    ++rec.attempts;
    const AttemptVerdict verdict = judgeAttempt(r);
    const std::string outcome = outcomeOf(r);
    switch (verdict) {
    case AttemptVerdict::Accepted:
        last_ = "accepted " + outcome;
        log.log("上传成功");
        log.log(r.body);
        // A journal-backed record has its row dropped, a stored one is removed, and one with
        // neither has nothing on disk to clear.
        if (!e->journal.empty()) dropJournal(e->journal);
        else if (e->kept) persist([key](OutboxStore& s) { s.remove(key); }, "remove sport record " + shortKey(key));
        erase(key);
        return;
    case AttemptVerdict::SetAside:
        last_ = "set aside " + outcome;
        // The entry stays in the queue, where setAside counts it and sendNext passes over it.
        rec.setAside = true;
        rec.lastOutcome = outcome;
        log.error("sport record upload failed: " + r.error + "; sport record " + shortKey(key) +
                  " is set aside and not sent again");
        log.log(r.body);
        if (!e->journal.empty()) {
            // Only in memory: the journal row would bring back what the service refuses.
            dropJournal(e->journal);
            e->journal.clear();
        }
        break;
    case AttemptVerdict::Retry: {
        // An entry that was not kept gets no second try in this run. If it has a journal row, that
        // row is left alone for the next start.
        if (!e->kept) {
            const bool journaled = !e->journal.empty();
            last_ = (journaled ? "next start " : "dropped ") + outcome;
            log.error("sport record upload failed: " + (r.error.empty() ? outcome : r.error) + "; sport record " + shortKey(key) +
                      (journaled ? " goes again at the next start, from the ride's journal" : " was not kept"));
            log.log(r.body);
            erase(key);
            return;
        }
        // The random part spreads out the retries. due uses the full value and only the log is
        // rounded: 12.34 s is shown as 12.3.
        const double wait = retryDelay(rec.attempts, jitter_.unit());
        e->due = world().time() + wait;
        last_ = "retry " + outcome;
        rec.lastOutcome = outcome;
        log.error("sport record upload failed: " + (r.error.empty() ? outcome : r.error) + "; sport record " +
                  shortKey(key) + " is kept, next attempt in " + engine::text::number(std::round(wait * 10) / 10) + " s");
        log.log(r.body);
        break;
    }
    }
    // An entry still held as a journal row has no stored record to update.
    if (e->kept && e->journal.empty()) {
        StoredRecord copy = rec;
        persist([copy](OutboxStore& s) { s.update(copy); }, "note an attempt of sport record " + shortKey(key));
    }
}

void Outbox::onDestroy() {
    if (instance_ == this) instance_ = nullptr;
    // Said once, at the end: what the data folder does not hold goes with this run.
    std::string lost;
    std::size_t count = 0;
    for (const Entry& e : entries_) {
        // Passed over: records on disk, refused ones, and those whose first write is still queued
        // in a working store.
        if (e.onDisk || e.record.setAside || (storeDurable_ && !e.stored)) continue;   // a write in flight still ends below
        lost += (count++ ? ", " : "") + shortKey(e.record.key);
    }
    if (count)
        world().log().error(std::to_string(count) + " sport record(s) the service has not accepted are lost with this run (" +
                            lost + "): the data folder could not keep them");
    if (!storeDurable_ && !openRide.empty())
        world().log().error("the ride in progress is lost with this run: the data folder could not journal it");
    if (!sending_.empty()) world().service<engine::net::HttpClient>().cancel(request_);
    // Must come before the worker ends: completions of its last jobs then find alive expired and
    // leave this object alone.
    alive_.reset();
    worker_.reset();   // what was posted is still written before the thread ends
}

std::span<const engine::Field> Outbox::fields() const {
    // Static, because the returned span points into it.
    static const engine::Field table[] = {
        engine::fieldOf<Outbox>("pending", [](const Outbox& self) { return engine::fieldText(static_cast<long long>(self.pending())); }),
        engine::fieldOf<Outbox>("setAside", [](const Outbox& self) { return engine::fieldText(static_cast<long long>(self.setAside())); }),
        engine::field<&Outbox::last>("last"),
        engine::fieldOf<Outbox>("durable", [](const Outbox& self) { return engine::fieldText(self.durable()); }),
    };
    return table;
}

} // namespace web
