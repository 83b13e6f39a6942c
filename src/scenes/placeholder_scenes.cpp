#include "scenes/placeholder_scenes.hpp"

#include "scenes/screen_kit.hpp"

namespace scenes {

void addPlaceholderScenes(engine::World& w) {
    for (const char* name : {"bike1", "bike2", "bike3", "bike4", "boat1", "boat2", "boat3", "boat4", "VRHome", "VRBoatHome",
                             "bikeRoom", "boatRoom", "Lobby", "bikePkRoom", "AppLoading"}) {
        std::string scene = name;
        w.scenes().add(scene, [scene](engine::World& world) {
            auto& c = canvas(world);
            label(world, c, "SceneName", {0.5f, 0.5f, 0, 0, 1200, 100}, scene, 56);
            addLogout(world);
        });
    }
}

} // namespace scenes
