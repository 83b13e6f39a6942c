#pragma once
// The track-race rider templates "Player 1" to "Player 5" of each kind.
#include <string>
#include <vector>

namespace engine { class World; class Object; }

namespace scenes {

enum class RiderKind { Bike, Boat, Running };

void addRiderTemplates(engine::World& w);
// The five templates of a kind, in order "Player 1" .. "Player 5".
std::vector<const engine::Object*> riderTemplates(engine::World& w, RiderKind kind);

} // namespace scenes
