#pragma once
// The free ride's templates: the three riders (bike rider, rower, runner), the rank entry and
// the barrage item, and the outfit textures.
#include <array>
#include <memory>
#include <vector>

namespace engine { class World; class Object; namespace image { struct Texture; } }

namespace scenes {

// The band the chat lines fly in, as insets from the safe area's edges in reference pixels:
// right of the minimap and the turn button, left of the resistance panel, over the chat row and
// under the ranking, on every window shape (the music panel, opened on purpose, may cover a corner).
struct BarrageBand { float left, right, bottom, top; };
inline constexpr BarrageBand kBarrageBand{340, 280, 190, 470};

void addFreeRideTemplates(engine::World& w);
// [0] bike rider, [1] rower, [2] runner.
std::array<const engine::Object*, 3> freeRideRiderTemplates(engine::World& w);
const engine::Object* freeRideRankItem(engine::World& w);
const engine::Object* freeRideBarrageItem(engine::World& w);
// Nine outfits: 0 to 3 for bike riders, rowers and pace riders, 5 to 8 for runners.
const std::vector<std::shared_ptr<const engine::image::Texture>>& freeRideCoats();

} // namespace scenes
