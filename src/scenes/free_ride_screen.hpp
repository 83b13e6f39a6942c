#pragma once
// The free ride's screen "Canvas": readings, the ranking, the minimap, the controls, the chat
// input and the barrage area, the notices, the exit question and the end record panel.
namespace engine { class World; class Object; class MinimapView; }
namespace freeride { class FreeMotionUICtrl; class BarrageInputCtrl; }

namespace scenes {

struct FreeRideScreen {
    engine::Object* canvas = nullptr;
    freeride::FreeMotionUICtrl* controller = nullptr;
    freeride::BarrageInputCtrl* chat = nullptr;
    engine::Object* rankPanel = nullptr;     // hidden until the ride starts
    engine::Object* rankContent = nullptr;   // the entries, in rank order
    engine::MinimapView* map = nullptr;      // for the scene to fit to its routes
};

FreeRideScreen buildFreeRideScreen(engine::World& w, bool boat);

} // namespace scenes
