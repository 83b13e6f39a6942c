#pragma once
namespace engine { class World; }

namespace scenes {

// The ten track-race scenes: four bike tracks, four boat courses and the two home scenes.
void addTrackScenes(engine::World& w);

} // namespace scenes
