#pragma once
namespace engine { class World; }

namespace scenes {

// The open worlds of the shared free ride: "bikeRoom" (country roads) and "boatRoom" (a lake).
void addFreeRideScenes(engine::World& w);

} // namespace scenes
