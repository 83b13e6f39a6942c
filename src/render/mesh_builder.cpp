/*
 * Grows a box point by point; a mesh without vertices leaves it inverted, which Bounds::empty()
 * reports as true.
 */
#include "render/mesh_builder.hpp"

#include <algorithm>

namespace render {

void Bounds::add(Vec3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

Bounds boundsOf(const Mesh& m) {
    Bounds b;
    for (auto& v : m.vertices) b.add(v.p);
    return b;
}

} // namespace render
