#include "session/rider_kinds.hpp"

#include "engine/core/assert.hpp"

#include <string>

namespace session {

namespace {

// Every free-ride rider is turned about by 180 degrees each frame, so most views face the
// model's back; the runner's far view looks at it from ahead. Runners share the bike riders'
// road, their pace riders and room, and wear outfits of their own.
constexpr RiderKind kKinds[] = {
    // model template                     pace outfits avatar                             first view                   near view                       far view                   strokes scene       room
    {0, "Prefabs/FreeRide/Bike",   0, 0, {0.35f, {1.385f, 2.171f, -0.022f}}, {{-0.05f, 2.18f, 4.77f}, 180}, {{0, 1.46f, -1}, 180},          {{-0.05f, 2.18f, 4.77f}, 180}, false, "bikeRoom", "bikeRoom1"},
    {1, "Prefabs/FreeRide/Rower",  1, 0, {0.3f, {0.9f, 1.28f, 0.11f}},       {{0, 0.989f, 5.83f}, 180},     {{-0.031f, 0.48f, 0.04f}, 0},  {{0, 0.989f, 5.83f}, 180},     true,  "boatRoom", "boatRoom"},
    {2, "Prefabs/FreeRide/Runner", 0, 5, {0.3f, {-0.959f, 2.05f, 0.11f}},    {{0, 2.8f, 5.8f}, 180},        {{-0.08f, 1.46f, 0.73f}, 0},   {{0, 2.8f, -5.8f}, 0},         false, "bikeRoom", "bikeRoom1"},
};

} // namespace

const RiderKind& riderKind(int gameModel) {
    for (const RiderKind& k : kKinds)
        if (k.gameModel == gameModel) return k;
    return kKinds[std::size(kKinds) - 1];
}

const RiderKind& riderKind(std::string_view gameModel) {
    for (const RiderKind& k : kKinds)
        if (std::to_string(k.gameModel) == gameModel) return k;
    return kKinds[std::size(kKinds) - 1];
}

std::string_view freeRideRoomName(std::string_view scene) {
    for (const RiderKind& k : kKinds)
        if (k.scene == scene) return k.room;
    return kKinds[0].room;
}

std::span<const RiderKind> allRiderKinds() { return kKinds; }

std::size_t indexOf(const RiderKind& kind) {
    RIDE_ASSERT(&kind >= kKinds && &kind < kKinds + std::size(kKinds));
    return std::size_t(&kind - kKinds);
}

} // namespace session
