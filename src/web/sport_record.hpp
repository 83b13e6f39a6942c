#pragma once
// The sport record a ride screen uploads when the user ends a ride: one form POST to the web
// service through the outbox (web/outbox.hpp), which keeps the record until the service has
// it. The answers only reach the log.
#include "session/scene_facts.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine { class World; }

namespace web {

// What a ride screen shows at the end, as texts in the display unit of the moment.
struct SportRecord {
    std::string startTime;              // local start time, "yyyy-MM-dd HH:mm:ss"
    std::string shownDistance;          // the distance label: km, or miles when imperial
    std::string sumCalorie;             // the calorie label
    std::string deviceType;             // "1" bike and treadmill, "2" rowing boat: see deviceTypeFor
    std::string sumDuration;            // whole seconds, decimal
    std::string turns;                  // stroke count text of the latest telemetry
    std::vector<std::string> paceList;  // speed label texts, one per ten seconds of ride
    std::vector<std::string> rpmList;   // cadence label texts, same marks
};

using RideKind = session::RideKind;

// The scene's upload device type ("2" for the rowing scenes) when the scene is one of that
// kind of ride, "1" otherwise.
std::string deviceTypeFor(RideKind kind, std::string_view sceneName);

// The ride lasted long enough for a record: at least 0.5 in the distance label for the track
// race and the free ride; above 0.1 and a known account (not the default "5666") for the
// head-to-head race. A distance that is not a finite number is never enough.
bool worthUploading(RideKind kind, std::string_view shownDistance, std::string_view accountId);

// The distance the web service receives, always in kilometres. With watchType "1" the shown
// miles are divided by `milesPerKm` in single precision and rounded to two decimals, halves to
// even ("3.1" -> "4.99"); otherwise the text goes unchanged ("12.50"). nullopt when an imperial
// distance is not a finite number.
std::optional<std::string> uploadedMileage(std::string_view shownDistance, std::string_view watchType, float milesPerKm);

// The form fields in the order the web service reads them: the nine it always read, then
// `speedUnit`, what the speed samples are in ("mph" when `watchType` is "1", else "km/h"), which
// a service that does not know it ignores.
std::vector<std::pair<std::string, std::string>> sportRecordForm(const SportRecord& record, std::string_view accountId,
                                                                 std::string sumMileage, std::string_view watchType);
// formEncode(sportRecordForm(...)) written into `out` (cleared first) without the fields or the
// joined lists in between: the journal rewrites it at every sample into the same buffer.
void encodeSportRecordForm(std::string& out, const SportRecord& record, std::string_view accountId, std::string_view sumMileage,
                           std::string_view watchType);

// Uploads the record to Config::saveUserSportData for ConfigP::accountId, through the outbox,
// and ends the journal of the ride in progress. On an answer that accepts it "上传成功" is
// logged; every answer's body (empty when none came) is logged. Returns false, with one log
// line and nothing sent, when the distance cannot be converted.
bool postSportData(engine::World& world, const SportRecord& record);

} // namespace web
