#include "scenes/placeholder_scenes.hpp"

#include "engine/world/world.hpp"
#include "scenes/screen_kit.hpp"
#include "session/scene_facts.hpp"

namespace scenes {

void addPlaceholderScenes(engine::World& w) {
    // Every scene of the module opens, even before it has content: its name on an empty screen.
    for (const session::SceneFacts& facts : session::allScenes()) {
        if (w.scenes().find(facts.name)) continue;
        std::string scene(facts.name);
        w.scenes().add(scene, [scene](engine::World& world) {
            auto& c = canvas(world);
            label(world, c, "SceneName", {0.5f, 0.5f, 0, 0, 1200, 100}, scene, 56);
            addLogout(world);
        });
    }
}

} // namespace scenes
