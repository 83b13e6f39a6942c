#pragma once
// The free ride's rider kinds, one row per kind: what differs between riding a bike, rowing and
// running in the open worlds. `RaceConfig::GameModel` (and the room's "gameModel" text) names
// the row; any other number rides as the last row, a runner. The free ride and the lobby read
// these columns instead of comparing kind numbers; the map's own facts (its room endpoint, its
// upload device type) stay in its row of scene_facts.
#include "engine/math/vec.hpp"

#include <cstddef>
#include <span>
#include <string_view>

namespace session {

// A camera's place on the rider, in the rider's own space.
struct RiderView {
    engine::Vec3 pos;
    float yaw;
};

// The user's picture floating beside the own rider: its side and where it sits.
struct AvatarPlace {
    float size;
    engine::Vec3 at;
};

struct RiderKind {
    int gameModel;                  // RaceConfig::GameModel; the room's "gameModel" is its text
    std::string_view templatePath;  // the rider template (scenes/free_ride_templates.cpp builds it)
    int paceRiders;                 // gameModel of the pace riders placed while this kind rides
    std::size_t outfitFrom;         // this kind wears outfits outfitFrom .. outfitFrom + 3
    AvatarPlace avatar;
    RiderView firstView;            // the template's camera
    RiderView nearView, farView;    // what the view button switches between
    bool strokes;                   // the screen counts strokes, not turns
    std::string_view scene;         // the free-ride scene the lobby opens for this kind
    std::string_view room;          // "room" in this kind's announcement
};

// The row of `gameModel`, or the last row.
[[nodiscard]] const RiderKind& riderKind(int gameModel);
// The row whose gameModel's text is `gameModel` exactly, or the last row.
[[nodiscard]] const RiderKind& riderKind(std::string_view gameModel);
// The room name of the free ride in `scene`: the first kind that rides there, else the first row's.
[[nodiscard]] std::string_view freeRideRoomName(std::string_view scene);
// Every kind, in gameModel order: a kind's place here is its index in templates lists.
std::span<const RiderKind> allRiderKinds();
[[nodiscard]] std::size_t indexOf(const RiderKind& kind);

} // namespace session
