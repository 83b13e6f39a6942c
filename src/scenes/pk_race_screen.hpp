#pragma once
// The head-to-head race screen "Canvas" with its pkUI controller, the live ranking, the
// minimap, the results panel and the countdown, and the templates of their entries.
namespace engine { class World; class Object; class MinimapView; }
namespace pk { class pkUI; }

namespace scenes {

struct PkRaceScreen {
    pk::pkUI* controller = nullptr;
    engine::Object* UIElements = nullptr;
    engine::Object* PlayerRankBox = nullptr;
    engine::Object* endRankPanel = nullptr;
    engine::Object* endRankBox = nullptr;
    engine::Object* cutDown = nullptr;
    engine::MinimapView* map = nullptr;   // for the scene to fit to its course
    const engine::Object* rankTemplate = nullptr;
    const engine::Object* endRankTemplate = nullptr;
};

void addPkScreenTemplates(engine::World& w);   // once, when the module is registered
PkRaceScreen buildPkRaceScreen(engine::World& w);

} // namespace scenes
