#pragma once
// The head-to-head course's surroundings: fences along both sides of the road, trees, houses
// and rocks beyond them, spectators and flags at the start and finish and at the checkpoints.
// All of it is static and merged with the mesh combiner, one group per stretch of course, every
// part with one material, so a stretch in view draws in one call and the others in none.
#include "engine/math/vec.hpp"

#include <cstddef>
#include <vector>

namespace engine { class World; class Object; }

namespace scenes {

// `centre`: the course's closed centre line; `roadWidth`: the road's full width; `checkpoints`:
// waypoints of `centre` where the riders are counted.
void placePkCourseScenery(engine::World& w, engine::Object& parent, const std::vector<engine::Vec3>& centre, float roadWidth,
                          const std::vector<std::size_t>& checkpoints);

} // namespace scenes
