#pragma once
namespace engine { class World; }

namespace scenes {

// "Prefabs/FlutterManager" (the host receiver) and "Prefabs/MusicPlayer" (music and resistance).
void addHolderTemplates(engine::World& w);

} // namespace scenes
