/*
 * Turns a TrackSpec into a closed ring of waypoints and finds places relative to it. centreLine
 * samples a unit-size curve, then scales it to the wanted lap length. laneLine and
 * pointBehindStart work on such a ring, the first with help from heading. The first waypoint is
 * not repeated at the end, so neighbours are found by index modulo the size.
 */
#include "scenes/track_shapes.hpp"

#include <cmath>

namespace scenes {

using engine::Vec3;

namespace {
constexpr float kPi = 3.14159265358979f;

// Unit-size shape at parameter t in [0, 1).
Vec3 unitPoint(const TrackSpec& s, float t) {
    float th = 2 * kPi * t;
    switch (s.shape) {
    case TrackShape::Oval: {
        // A superellipse: long straights, rounded ends.
        auto sp = [](float v) { return std::copysign(std::pow(std::fabs(v), 0.6f), v); };
        return {sp(std::sin(th)), 0, -sp(std::cos(th)) * s.aspect};
    }
    case TrackShape::FigureEight:
        // Starts on the outer end of one loop, well away from the crossing.
        return {std::cos(th), 0, std::sin(2 * th) * s.aspect};
    case TrackShape::Bean: {
        float r = 1 + 0.28f * std::cos(2 * th) + 0.12f * std::sin(th);
        return {r * std::sin(th), 0, -r * std::cos(th) * s.aspect};
    }
    case TrackShape::Trefoil: {
        float r = 1 + 0.18f * std::cos(3 * th);
        return {r * std::sin(th), 0, -r * std::cos(th) * s.aspect};
    }
    case TrackShape::Squircle: {
        // The sign is put back afterwards because pow of a negative base with a fractional
        // exponent is NaN. At 45 degrees 0.707 becomes about 0.89, against 0.81 with the oval's
        // 0.6, hence the squarer corners.
        auto sp = [](float v) { return std::copysign(std::pow(std::fabs(v), 0.35f), v); };
        return {sp(std::sin(th)), 0, -sp(std::cos(th)) * s.aspect};
    }
    }
    return {};
}
}

float loopLength(const std::vector<Vec3>& pts) {
    float l = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) l += engine::length(pts[(i + 1) % pts.size()] - pts[i]);
    return l;
}

std::vector<Vec3> centreLine(const TrackSpec& s, int samples) {
    std::vector<Vec3> pts;
    pts.reserve(std::size_t(samples));
    for (int i = 0; i < samples; ++i) pts.push_back(unitPoint(s, float(i) / float(samples)));
    float scale = s.lapLength / loopLength(pts);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        float t = float(i) / float(samples);
        pts[i] = {pts[i].x * scale, 0, pts[i].z * scale};
        // Starts at 0 and, with a whole number of hills, meets itself at the lap's end; 2 hills
        // peak at t = 0.25 and 0.75.
        if (s.hills > 0) pts[i].y = s.hillHeight * 0.5f * (1 - std::cos(2 * kPi * t * float(s.hills)));
    }
    // Hills lengthen the line a little: settle the horizontal scale once more.
    float fix = s.lapLength / loopLength(pts);
    // Heights stay as asked, so the length comes out close to lapLength, not exact.
    for (auto& p : pts) { p.x *= fix; p.z *= fix; }
    return pts;
}

Vec3 heading(const std::vector<Vec3>& pts, std::size_t i) {
    const std::size_t n = pts.size();
    // Adding n before subtracting keeps the unsigned index from wrapping at i = 0.
    Vec3 d = pts[(i + 1) % n] - pts[(i + n - 1) % n];
    d.y = 0;
    return engine::normalize(d);
}

std::vector<Vec3> laneLine(const std::vector<Vec3>& centre, float offset) {
    std::vector<Vec3> out;
    out.reserve(centre.size());
    for (std::size_t i = 0; i < centre.size(); ++i) {
        Vec3 t = heading(centre, i);
        Vec3 right{t.z, 0, -t.x};
        out.push_back(centre[i] + right * offset);
    }
    return out;
}

// With 10-unit segments, back = 25 uses up two and returns the middle of the third; zero or less
// gives waypoint 0.
Vec3 pointBehindStart(const std::vector<Vec3>& pts, float back) {
    // Walk backwards from waypoint 0.
    std::size_t i = 0;
    Vec3 p = pts[0];
    while (back > 0) {
        std::size_t j = (i + pts.size() - 1) % pts.size();
        float seg = engine::length(pts[j] - pts[i]);
        if (seg >= back) return engine::lerp(pts[i], pts[j], back / seg);
        back -= seg;
        i = j;
        p = pts[i];
    }
    return p;
}

} // namespace scenes
