#include "engine/physics/overlap.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

bool pointInside(const VolumeShape& v, Vec3 local) {
    if (v.sphere) return length(local) <= v.extents.x;
    return std::fabs(local.x) <= v.extents.x && std::fabs(local.y) <= v.extents.y && std::fabs(local.z) <= v.extents.z;
}

static bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool segmentTouches(const VolumeShape& v, Vec3 a, Vec3 b) {
    if (!finite(a) || !finite(b)) return false;   // no route through nowhere
    const Vec3 d = b - a;
    if (v.sphere) {
        // The point of the segment nearest the centre.
        const float dd = dot(d, d);
        const float t = dd > 0 ? std::clamp(-dot(a, d) / dd, 0.0f, 1.0f) : 0.0f;
        return length(a + d * t) <= v.extents.x;
    }
    // Slabs: the part of the segment inside each pair of faces, narrowed axis by axis.
    float t0 = 0, t1 = 1;
    const float from[3] = {a.x, a.y, a.z}, dir[3] = {d.x, d.y, d.z}, half[3] = {v.extents.x, v.extents.y, v.extents.z};
    for (int k = 0; k < 3; ++k) {
        if (dir[k] == 0) {
            if (std::fabs(from[k]) > half[k]) return false;
            continue;
        }
        float enter = (-half[k] - from[k]) / dir[k], leave = (half[k] - from[k]) / dir[k];
        if (enter > leave) std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (t0 > t1) return false;
    }
    return true;
}

} // namespace engine
