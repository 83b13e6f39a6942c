#pragma once
// A path drawn as a road or water ribbon: the surface, a kerb on both edges and a dashed centre
// line for roads, or lane floats for water. Built once per path, in world space.
#include "engine/path/path_follower.hpp"
#include "engine/view/view_hints.hpp"
#include "render/mesh_builder.hpp"

namespace render {

Mesh buildTrack(const std::vector<Vec3>& points, bool closed, const engine::TrackView& look);

} // namespace render
