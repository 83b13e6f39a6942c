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
    if (!d || !std::isfinite(*d)) return false;
    if (kind == RideKind::HeadToHead) return *d > 0.1f && accountId != "5666";
    return *d >= 0.5f;
}

std::optional<std::string> uploadedMileage(std::string_view shown, std::string_view watchType, float milesPerKm) {
    if (watchType != "1") return std::string(shown);
    auto miles = engine::text::parseFloat(engine::text::trim(shown));
    if (!miles || !std::isfinite(*miles)) return std::nullopt;
    const float km = *miles / milesPerKm;
    if (!std::isfinite(km)) return std::nullopt;
    return engine::text::roundHundredths(km);
}

std::vector<std::pair<std::string, std::string>> sportRecordForm(const SportRecord& r, std::string_view accountId,
                                                                 std::string sumMileage, std::string_view watchType) {
    return {
        {"accountId", std::string(accountId)},
        {"startTime", r.startTime},
        {"sumMileage", std::move(sumMileage)},
        {"sumDuration", r.sumDuration},
        {"sumCalorie", r.sumCalorie},
        {"deviceType", r.deviceType},
        {"turns", r.turns},
        {"paceList", engine::text::join(r.paceList)},
        {"rpmList", engine::text::join(r.rpmList)},
        {"speedUnit", watchType == "1" ? "mph" : "km/h"},
    };
}

void encodeSportRecordForm(std::string& out, const SportRecord& r, std::string_view accountId, std::string_view sumMileage,
                           std::string_view watchType) {
    out.clear();
    auto field = [&out](std::string_view name, std::string_view value) {
        if (!out.empty()) out += '&';
        engine::net::appendFormEscaped(out, name);
        out += '=';
        engine::net::appendFormEscaped(out, value);
    };
    // A list as join() writes it: texts apart by ",", each escaped where it stands.
    auto list = [&out](std::string_view name, const std::vector<std::string>& items) {
        if (!out.empty()) out += '&';
        engine::net::appendFormEscaped(out, name);
        out += '=';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) engine::net::appendFormEscaped(out, ",");
            engine::net::appendFormEscaped(out, items[i]);
        }
    };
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
