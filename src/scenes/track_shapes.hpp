#pragma once
// Centre lines of the closed tracks, made from a few numbers, and the lanes beside them.
#include "engine/math/vec.hpp"

#include <vector>

namespace scenes {

enum class TrackShape { Oval, FigureEight, Bean, Trefoil, Squircle };

struct TrackSpec {
    TrackShape shape = TrackShape::Oval;
    float aspect = 0.5f;       // depth over width
    int hills = 0;             // rolling hills per lap
    float hillHeight = 0;
    float lapLength = 600;     // centre-line length in path units
};

// Closed centre line, `samples` waypoints, waypoint 0 on the start straight, travelling with
// increasing index.
std::vector<engine::Vec3> centreLine(const TrackSpec& spec, int samples);
// A lane `offset` units to the right of the centre line (negative: left).
std::vector<engine::Vec3> laneLine(const std::vector<engine::Vec3>& centre, float offset);
float loopLength(const std::vector<engine::Vec3>& pts);
// Direction of travel at waypoint i (horizontal).
engine::Vec3 heading(const std::vector<engine::Vec3>& pts, std::size_t i);
// Point `back` units behind waypoint 0 along the closed line.
engine::Vec3 pointBehindStart(const std::vector<engine::Vec3>& pts, float back);

} // namespace scenes
