#pragma once
// The free ride's templates: the three riders (bike rider, rower, runner), the rank entry and
// the barrage item, and the outfit textures.
#include <memory>
#include <vector>

namespace engine { class World; class Object; namespace image { struct Texture; } }

namespace scenes {

void addFreeRideTemplates(engine::World& w);
// One per row of session::allRiderKinds(), in its order.
std::vector<const engine::Object*> freeRideRiderTemplates(engine::World& w);
const engine::Object* freeRideRankItem(engine::World& w);
const engine::Object* freeRideBarrageItem(engine::World& w);
// Nine outfits: 0 to 3 for bike riders, rowers and pace riders, 5 to 8 for runners.
const std::vector<std::shared_ptr<const engine::image::Texture>>& freeRideCoats();

} // namespace scenes
