/*
 * Reads members of a rider's JSON as text and returns the first reason to refuse it, or an empty
 * string. Standard exceptions thrown while reading become that reason instead of reaching the
 * caller.
 */
#include "freeride/rider_record.hpp"

#include "engine/net/json_text.hpp"
#include "engine/util/text.hpp"
#include "session/rider_kinds.hpp"

#include <cmath>
#include <stdexcept>

namespace freeride {

namespace {

std::string finiteMember(const Json& p, const char* name) {
    try {
        auto v = engine::text::parseFloat(engine::net::memberText(p, name));
        if (!v || !std::isfinite(*v)) return std::string("\"") + name + "\" is not a finite number";
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

std::string unusableRiderRecord(const Json& p, std::size_t routes, std::size_t outfits,
                                const std::function<std::size_t(std::size_t)>& waypoints) {
    using engine::net::memberText;
    try {
        // The texts are dropped; the reads are made so that one that throws refuses the record.
        for (const char* m : {"socketId", "gameModel", "nickName", "watchType", "avator"}) memberText(p, m);
        if (memberText(p, "socketId").empty()) return "\"socketId\" is empty";
        auto path = engine::text::parseInt(memberText(p, "playerPath"));
        // The sign is tested before the cast, which would turn -1 into a huge number. With
        // `routes` at 2, path 2 is refused too.
        if (!path || *path < 0 || *path > 3 || std::size_t(*path) >= routes) return "\"playerPath\" is not a route 0 to 3";
        // Route number plus the rider kind's offset: route 2 with `outfitFrom` 4 gives 6, which
        // needs at least 7 outfits.
        const std::size_t outfit = std::size_t(*path) + session::riderKind(memberText(p, "gameModel")).outfitFrom;
        if (outfit >= outfits) return "\"playerPath\" names no outfit";
        auto point = engine::text::parseInt(memberText(p, "currentPoint"));
        // `waypoints` is asked only about a route already checked against `routes`.
        if (!point || *point < 0 || std::size_t(*point) >= waypoints(std::size_t(*path)))
            return "\"currentPoint\" is not a waypoint of route " + std::to_string(*path);
    } catch (const std::exception& e) {
        return e.what();
    }
    // Absent members pass here, whereas `unusablePositionReport` needs both.
    for (const char* m : {"speed", "distance"})
        if (p.is_object() && p.contains(m))
            if (auto why = finiteMember(p, m); !why.empty()) return why;
    return {};
}

std::string unusablePositionReport(const Json& p) {
    for (const char* m : {"speed", "distance"})
        if (auto why = finiteMember(p, m); !why.empty()) return why;
    return {};
}

} // namespace freeride
