#pragma once
namespace engine { class World; }

namespace scenes {

// "bikePkRoom": the head-to-head course with five lanes, rank checkpoints and the finish, the
// rider template, the waiting view and the race screen.
void addPkRaceScene(engine::World& w);

} // namespace scenes
