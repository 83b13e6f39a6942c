/*
 * Builds the minimap's nested objects and fits its view to a set of paths by taking their bounds
 * on the x and z axes.
 */
#include "scenes/minimap_panel.hpp"

#include "engine/path/path_follower.hpp"
#include "engine/view/view_hints.hpp"

#include <algorithm>
#include <limits>

namespace scenes {

MinimapPanel minimapPanel(engine::World& w, engine::Object& parent, const Place& p) {
    MinimapPanel out;
    auto& mini = panel(w, parent, "Minimap", p, engine::Color::rgb(0x0b1a2e, 0.55f));
    auto& content = w.create("MapContent", &mini);
    auto& tex = w.create("MapTexture", &content);
    out.view = &tex.add<engine::MinimapView>();
    out.view->stretch = true;
    out.mapTexture = &tex;
    out.icons = &w.create("Icons", &tex);
    return out;
}

void fitMinimap(engine::MinimapView& view, std::span<engine::Path* const> paths, float margin) {
    // Inverted limits let the first point set all four bounds, and they stay inverted when there
    // are no points.
    constexpr float kBig = std::numeric_limits<float>::max();
    float x0 = kBig, x1 = -kBig, z0 = kBig, z1 = -kBig;
    for (const engine::Path* path : paths)
        for (const engine::Vec3& p : path->points) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
        }
    if (x0 > x1) return;   // no points: the map keeps its view
    view.centreX = (x0 + x1) / 2;
    view.centreZ = (z0 + z1) / 2;
    // The longer side decides the scale. For x from -10 to 30, z from 0 to 100 and a margin of 12,
    // the centre is (10, 50) and the radius 50 + 12 = 62.
    view.worldRadius = std::max(x1 - x0, z1 - z0) / 2 + margin;
}

} // namespace scenes
