#pragma once
// Overlap tests of a point or a segment against a trigger volume, in the volume's own axes
// (centre at the origin), with the collider's radius already added to the extents.
#include "engine/math/vec.hpp"

namespace engine {

struct VolumeShape {
    Vec3 extents;   // box half extents, or the sphere radius in x
    bool sphere;
};

bool pointInside(const VolumeShape& v, Vec3 local);
// Whether the segment from a to b touches the volume anywhere along it, ends included.
bool segmentTouches(const VolumeShape& v, Vec3 a, Vec3 b);

} // namespace engine
