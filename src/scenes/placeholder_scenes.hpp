#pragma once
namespace engine { class World; }

namespace scenes {

// Rides whose content has not been built yet: a named screen with the log mirror, so routing
// can open and leave them.
void addPlaceholderScenes(engine::World& w);

} // namespace scenes
