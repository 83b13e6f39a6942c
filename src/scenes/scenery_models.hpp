#pragma once
// Static scenery placed by scenes (trees, rocks, houses, buoys, flags, gates, towers, cones)
// and the start/finish banner. Units are metres, standing on y = 0, facing +Z.
#include "engine/mesh/mesh.hpp"
#include "scenes/model_kinds.hpp"

namespace scenes {

engine::Mesh buildScenery(Model kind, engine::Color color, engine::Color accent);
// A chequered banner on two posts across a track `width` wide, centred on the origin.
engine::Mesh buildStartBanner(float width, engine::Color posts);
// A stretch of fence along +Z from 0 to `length`: a post at each end and two rails.
engine::Mesh buildFence(float length, engine::Color wood);
// A spectator standing on the origin facing +Z, in a shirt of `shirt`.
engine::Mesh buildSpectator(engine::Color shirt, engine::Color trousers);

} // namespace scenes
