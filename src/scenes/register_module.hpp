#pragma once
// Registers everything the module is made of with a World: scenes, templates, process-wide
// records and controller directories; then opens the first scene.
#include "session/deployment.hpp"

namespace engine { class World; }

namespace scenes {

void registerModule(engine::World& world, const session::Deployment& deployment);

} // namespace scenes
