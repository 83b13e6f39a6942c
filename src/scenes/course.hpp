#pragma once
// The road every race course is built on: the centre line of a track shape drawn as the road,
// five lanes beside it and the ground sized to reach past them. The track races and the
// head-to-head race lay their lines, scenery and cameras over it.
#include "engine/math/vec.hpp"
#include "engine/ui/color.hpp"
#include "scenes/track_shapes.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace engine { class World; class Path; class SceneLook; }

namespace scenes {

constexpr int kCourseSamples = 240;   // waypoints of a course's centre line
constexpr int kLanes = 5;
constexpr float kLaneGap = 1.8f;      // between neighbouring lanes
constexpr float kRoadWidth = kLanes * kLaneGap + 3;

struct RoadLook {
    engine::Color surface, edge;
    bool water = false;
};

struct Course {
    std::vector<engine::Vec3> centre;   // closed, kCourseSamples waypoints
    float radius = 0;                   // of the farthest waypoint from the origin, across the ground
    std::array<engine::Path*, kLanes> lanes{};   // left to right, the middle one on the centre line
};

// Under the object of `scene` (whose ground it sizes): the road `roadName` along the centre
// line of `spec`, then the lanes "Path0" to "Path4". `laneMade` runs as each lane is made, for
// what a scene puts at its start.
Course buildCourse(engine::World& w, engine::SceneLook& scene, const TrackSpec& spec, const std::string& roadName,
                   const RoadLook& look, const std::function<void(int lane, engine::Path&)>& laneMade = {});

} // namespace scenes
