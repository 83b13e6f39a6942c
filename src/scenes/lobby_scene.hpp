#pragma once
namespace engine { class World; }

namespace scenes {

// "Lobby": the head-to-head room list and waiting room over a turning view of a bike, with
// the free-ride room buttons and the way back to the host; and "AppLoading", the loading
// screen its free-ride room buttons open.
void addLobbyScenes(engine::World& w);

} // namespace scenes
