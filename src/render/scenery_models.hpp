#pragma once
// Static scenery placed by scenes (trees, rocks, houses, buoys, flags, gates, towers, cones)
// and the start/finish banner. Units are metres, standing on y = 0, facing +Z.
#include "scenes/model_kinds.hpp"
#include "render/mesh_builder.hpp"

namespace render {

Mesh buildScenery(scenes::Model kind, Color color, Color accent);
// A chequered banner on two posts across a track `width` wide, centred on the origin.
Mesh buildStartBanner(float width, Color posts);

} // namespace render
