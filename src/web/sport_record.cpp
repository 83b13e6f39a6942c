#include "web/sport_record.hpp"

#include "engine/net/form_encoding.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "session/process_records.hpp"
#include "session/scene_facts.hpp"
#include "web/outbox.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace web {

std::string deviceTypeFor(RideKind kind, std::string_view scene) {
    // A ride uploaded from a scene of another kind counts as a bike ride.
    const session::SceneFacts& facts = session::sceneFacts(scene);
    return std::string(facts.kind == kind ? facts.uploadDeviceType : "1");
}

bool worthUploading(RideKind kind, std::string_view shownDistance, std::string_view accountId) {
    auto d = engine::text::parseFloat(engine::text::trim(shownDistance));
    // parseFloat may yield infinity or NaN; infinity would otherwise pass the comparisons below.
    if (!d || !std::isfinite(*d)) return false;
    // The label's number is compared as shown, whether km or miles. "0.4" is enough for a
    // head-to-head race unless the account is "5666", but not for a free ride.
    if (kind == RideKind::HeadToHead) return *d > 0.1f && accountId != "5666";
    return *d >= 0.5f;
}

std::optional<std::string> uploadedMileage(std::string_view shown, std::string_view watchType, float milesPerKm) {
    if (watchType != "1") return std::string(shown);
    auto miles = engine::text::parseFloat(engine::text::trim(shown));
    if (!miles || !std::isfinite(*miles)) return std::nullopt;
    const float km = *miles / milesPerKm;
    // A zero milesPerKm ends here, as the division then gives infinity or NaN.
    if (!std::isfinite(km)) return std::nullopt;
    return engine::text::roundHundredths(km);
}

namespace {
// The form's fields in their order, once: `field(name, text)` for each text and `list(name,
// texts)` for each list, so the field list and its encoding cannot drift apart.
template <class Field, class List>
void eachFormField(const SportRecord& r, std::string_view accountId, std::string_view sumMileage, std::string_view watchType,
                   Field&& field, List&& list) {
    field("accountId", accountId);
    field("startTime", r.startTime);
    field("sumMileage", sumMileage);
    field("sumDuration", r.sumDuration);
    field("sumCalorie", r.sumCalorie);
    field("deviceType", r.deviceType);
    field("turns", r.turns);
    list("paceList", r.paceList);
    list("rpmList", r.rpmList);
    field("speedUnit", watchType == "1" ? "mph" : "km/h");
}
} // namespace

std::vector<std::pair<std::string, std::string>> sportRecordForm(const SportRecord& r, std::string_view accountId,
                                                                 std::string sumMileage, std::string_view watchType) {
    std::vector<std::pair<std::string, std::string>> form;
    eachFormField(
        r, accountId, sumMileage, watchType,
        [&form](std::string_view name, std::string_view value) { form.emplace_back(name, value); },
        [&form](std::string_view name, const std::vector<std::string>& items) { form.emplace_back(name, engine::text::join(items)); });
    return form;
}

void encodeSportRecordForm(std::string& out, const SportRecord& r, std::string_view accountId, std::string_view sumMileage,
                           std::string_view watchType) {
    out.clear();
    auto name = [&out](std::string_view n) {
        if (!out.empty()) out += '&';
        engine::net::appendFormEscaped(out, n);
        out += '=';
    };
    eachFormField(
        r, accountId, sumMileage, watchType,
        [&](std::string_view n, std::string_view value) {
            name(n);
            engine::net::appendFormEscaped(out, value);
        },
        // A list as join() writes it: texts apart by ",", each escaped where it stands.
        [&](std::string_view n, const std::vector<std::string>& items) {
            name(n);
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) engine::net::appendFormEscaped(out, ",");
                engine::net::appendFormEscaped(out, items[i]);
            }
        });
}

bool postSportData(engine::World& world, const SportRecord& record) {
    using session::Config;
    using session::ConfigP;
    auto mileage = uploadedMileage(record.shownDistance, ConfigP::watchType, ConfigP::miTransformation);
    if (!mileage) {
        world.log().error("sport record not uploaded: distance '" + record.shownDistance + "' is not a number");
        return false;
    }
    Outbox& outbox = Outbox::Instance(world);
    // The record replaces the ride's journal in one step: a crash in between can neither lose
    // the ride nor send it twice.
    const std::string ride = std::exchange(outbox.openRide, std::string());
    outbox.add(engine::net::formEncode(sportRecordForm(record, ConfigP::accountId, std::move(*mileage), ConfigP::watchType)), ride);
    return true;
}

} // namespace web
