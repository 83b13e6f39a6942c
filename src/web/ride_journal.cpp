/*
 * Writes a ride's latest uploadable form to the outbox journal under one random id. The outbox's
 * `openRide` is shared by all journals and names the live one: a journal that finds another id
 * there ends for good.
 */
#include "web/ride_journal.hpp"

#include "engine/net/form_encoding.hpp"
#include "engine/world/world.hpp"
#include "session/process_records.hpp"
#include "web/outbox.hpp"

namespace web {

void RideJournal::keep(engine::World& world, RideKind kind, const SportRecord& record) {
    if (ended_) return;
    Outbox& outbox = Outbox::Instance(world);
    if (ride_.empty()) {
        ride_ = Outbox::newKey();
        outbox.openRide = ride_;
    } else if (outbox.openRide != ride_) {
        ended_ = true;   // uploaded, or another ride took over
        return;
    }
    // The id is already claimed at this point, so an unreadable distance skips this sample only;
    // the next one tries again.
    auto mileage = uploadedMileage(record.shownDistance, session::ConfigP::watchType, session::ConfigP::miTransformation);
    if (!mileage) return;   // nothing that could be uploaded yet
    row_.ride = ride_;
    row_.kind = kind;
    row_.accountId = session::ConfigP::accountId;
    row_.shownDistance = record.shownDistance;
    encodeSportRecordForm(row_.body, record, session::ConfigP::accountId, *mileage, session::ConfigP::watchType);
    outbox.keepJournal(row_);
}

void RideJournal::discard(engine::World& world) {
    if (ride_.empty() || ended_) return;
    ended_ = true;
    Outbox& outbox = Outbox::Instance(world);
    // When another ride has taken over, this one's row is left alone.
    if (outbox.openRide == ride_) outbox.dropJournal(ride_);
}

} // namespace web
