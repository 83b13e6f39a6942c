#pragma once
// The long closed routes of the open worlds, made from a few numbers each. Every route passes
// the world origin at waypoint 0, so all riders start near one another.
#include "engine/math/vec.hpp"

#include <vector>

namespace scenes {

struct RouteSpec {
    float headingDeg;     // direction from the origin to the loop's centre
    float radiusX, radiusZ;
    int bends;            // wiggles per loop
    float bendDepth;      // how far the wiggles reach, world units
    int hills;            // rises per loop (0 on water)
    float hillHeight;
};

// A closed loop of `waypoints` points, waypoint 0 at the origin, travelling with increasing index.
std::vector<engine::Vec3> routeLine(const RouteSpec& spec, int waypoints);

} // namespace scenes
