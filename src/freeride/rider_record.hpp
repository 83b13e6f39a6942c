#pragma once
// Checks on what other riders send, made before anything of it is kept: a record that cannot
// become a rider, or a report whose numbers are not finite, is refused whole.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace freeride {

using Json = nlohmann::json;

// Why the record cannot make a rider here ("" when it can): a missing member, a "playerPath"
// outside 0 to 3 or outside the routes and outfits, a "currentPoint" that is not a whole
// waypoint of that route, or a "speed" or "distance" (when present) that is not finite.
// `waypoints(route)` gives the number of waypoints of a route.
std::string unusableRiderRecord(const Json& record, std::size_t routes, std::size_t outfits,
                                const std::function<std::size_t(std::size_t)>& waypoints);

// Why a position report of a known rider cannot be used ("" when it can): its "speed" or
// "distance" is missing or not a finite number.
std::string unusablePositionReport(const Json& report);

} // namespace freeride
