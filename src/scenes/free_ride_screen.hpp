#pragma once
// The free ride's screen "Canvas": readings, the ranking, the controls, the chat input and the
// barrage area, the notices, the exit question and the end record panel.
namespace engine { class World; class Object; }
namespace freeride { class FreeMotionUICtrl; class BarrageInputCtrl; }

namespace scenes {

struct FreeRideScreen {
    engine::Object* canvas = nullptr;
    freeride::FreeMotionUICtrl* controller = nullptr;
    freeride::BarrageInputCtrl* chat = nullptr;
    engine::Object* rankPanel = nullptr;     // hidden until the ride starts
    engine::Object* rankContent = nullptr;   // the entries, in rank order
};

FreeRideScreen buildFreeRideScreen(engine::World& w, bool boat);

} // namespace scenes
