#pragma once
// The journal of the ride in progress, so that a module that dies mid-ride (killed, crashed,
// power gone) loses no ride: at its next start a journaled ride that was long enough for a
// record becomes an outbox record (marked recovered), a shorter one is dropped.
//
// A ride screen holds one RideJournal. At every ten-second sample it calls keep() with the
// record as it would upload it now; postSportData ends the journal with the record it
// uploads; a ride that ends without a record calls discard(). A module that simply stops
// (the window closed) keeps the journal: that ride is recovered at the next start.
//
//   journal_.keep(world(), web::RideKind::FreeRide, record);   // every ten-second sample
//   web::postSportData(world(), record);                       // the normal end, with a record
//   journal_.discard(world());                                 // the normal end, without one
#include "web/outbox_store.hpp"
#include "web/sport_record.hpp"

#include <string>

namespace engine { class World; }

namespace web {

class RideJournal {
public:
    // Journals `record` as `kind` would upload it now, for ConfigP::accountId. Nothing happens
    // once this ride's journal was ended by an upload or a discard.
    void keep(engine::World& world, RideKind kind, const SportRecord& record);
    // The ride ended without a record: its journal goes.
    void discard(engine::World& world);
    bool open() const { return !ride_.empty() && !ended_; }

private:
    std::string ride_;   // id of this ride's journal; empty until the first keep
    JournalRow row_;     // filled in place at every sample: its buffers grow once, not per sample
    bool ended_ = false;
};

} // namespace web
