#pragma once
// The ride screens' minimap: a panel holding the drawing area "Minimap/MapContent/MapTexture"
// and its icon container "Icons" (the track race finds the user's icon by that path).
#include "scenes/screen_kit.hpp"

#include <span>

namespace engine { class MinimapView; class Path; }

namespace scenes {

struct MinimapPanel {
    engine::Object* mapTexture = nullptr;   // the drawing area, with its MinimapView
    engine::Object* icons = nullptr;        // the icon container
    engine::MinimapView* view = nullptr;
};
MinimapPanel minimapPanel(engine::World& w, engine::Object& parent, const Place& p);

// Centres the map on the bounds of `paths` and scales it so that every point lies inside with
// `margin` world units to spare.
void fitMinimap(engine::MinimapView& view, std::span<engine::Path* const> paths, float margin);

} // namespace scenes
