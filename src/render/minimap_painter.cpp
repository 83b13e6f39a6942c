#include "render/minimap_painter.hpp"

#include "engine/path/path_follower.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/view/view_hints.hpp"
#include "render/sprites.hpp"

#include <algorithm>

namespace render {

P2 minimapPoint(const engine::MinimapView& v, const Rect& a, engine::Vec3 w) {
    float half = std::min(a.w, a.h) / 2 * 0.92f;
    float k = half / std::max(1.f, v.worldRadius);
    return {a.x + a.w / 2 + (w.x - v.centreX) * k, a.y + a.h / 2 + (w.z - v.centreZ) * k};
}

void paintMinimapTracks(Painter2D& p, const SceneItems& items, const engine::Object& mapObject, const Rect& area) {
    const auto& view = *mapObject.get<engine::MinimapView>();
    for (auto& t : items.tracks) {
        const auto& pts = t.path->points;
        Color c = t.view->water ? Color::rgb(0x7fc8ff, 0.9f) : Color::rgb(0xe8e8e8, 0.9f);
        std::size_t n = pts.size(), segs = t.path->closed ? n : n - 1;
        for (std::size_t i = 0; n > 1 && i < segs; ++i)
            p.line(minimapPoint(view, area, pts[i]), minimapPoint(view, area, pts[(i + 1) % n]), 7, c);
    }
}

void paintMinimapMarkers(Painter2D& p, const SceneItems& items, const engine::Object& mapObject, const Rect& area) {
    const auto& view = *mapObject.get<engine::MinimapView>();
    // Markers follow the icon container's order; icons without a marker stand for the start line.
    const engine::Object* icons = nullptr;
    for (const auto* m : items.markers)
        if (m->icon && m->icon->parent()) { icons = m->icon->parent(); break; }
    if (!icons) icons = mapObject.findChild("Icons");
    if (!icons) return;
    for (std::size_t i = 0; i < icons->childCount(); ++i) {
        const engine::Object* icon = icons->child(i);
        if (!icon->activeSelf()) continue;
        const engine::MinimapMarker* marker = nullptr;
        for (const auto* m : items.markers)
            if (m->icon == icon) { marker = m; break; }
        if (marker) {
            P2 at = minimapPoint(view, area, marker->object().position());
            bool user = marker->kind == 1;
            float r = user ? 13 : 9;
            p.disc(at, r + 2.5f, Color::rgb(0xffffff));
            p.disc(at, r, user ? Color::rgb(0xffb020) : Color::rgb(0x3d8bff));
        } else if (!items.startLines.empty()) {
            const auto* img = icon->get<engine::Image>();
            if (!img || img->sprite != "flag") continue;
            P2 at = minimapPoint(view, area, items.startLines.front()->position());
            drawSprite(p, "flag", {at.x - 4, at.y, 22, 22}, Color::rgb(0xffffff), 0);
        }
    }
}

} // namespace render
