#pragma once
// The track race's screen "Canvas" with its MainCanvas controller.
namespace engine { class World; class Object; }
namespace race { class MainCanvas; }

namespace scenes {

struct RaceScreen {
    engine::Object* canvas = nullptr;
    race::MainCanvas* controller = nullptr;
    engine::Object* mapTexture = nullptr;      // the minimap's drawing area
    engine::Object* icons = nullptr;           // the minimap icon container
    engine::Object* countdown = nullptr;       // shown by the race set-up 6 s in
};

RaceScreen buildRaceScreen(engine::World& w, bool boat);

} // namespace scenes
