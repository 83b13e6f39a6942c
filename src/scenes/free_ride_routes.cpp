#include "scenes/free_ride_routes.hpp"

#include <cmath>
#include <numbers>

namespace scenes {

std::vector<engine::Vec3> routeLine(const RouteSpec& s, int waypoints) {
    const float pi = std::numbers::pi_v<float>;
    const float h = s.headingDeg * pi / 180;
    const engine::Vec3 centre{std::cos(h) * s.radiusX, 0, std::sin(h) * s.radiusZ};
    std::vector<engine::Vec3> pts;
    pts.reserve(std::size_t(waypoints));
    for (int i = 0; i < waypoints; ++i) {
        const float t = 2 * pi * float(i) / float(waypoints);
        // Angle on the loop, starting opposite the centre (at the origin).
        const float a = h + pi + t;
        // Wiggles that vanish at the start, so waypoint 0 stays at the origin.
        const float bend = s.bendDepth * std::sin(float(s.bends) * t) * std::sin(t / 2);
        const float rx = s.radiusX + bend, rz = s.radiusZ + bend;
        const float y = s.hills ? s.hillHeight * (1 - std::cos(float(s.hills) * t)) / 2 : 0;
        pts.push_back({centre.x + std::cos(a) * rx, y, centre.z + std::sin(a) * rz});
    }
    return pts;
}

} // namespace scenes
