#include "render/minimap_painter.hpp"

#include "engine/path/path_follower.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/view/view_hints.hpp"
#include "render/sprites.hpp"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// Map pixels below which a stretch of route is not cut into segments: a 15 km route on a map of
// a few hundred pixels has several waypoints to a pixel.
constexpr float kShortestSegment = 3;
// The map size, reference pixels, that the widths of lines and markers are given for.
constexpr float kMapSize = 340;

float apart(P2 a, P2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The route the user's rider follows, when it is one of the drawn tracks.
const engine::Path* usersRoute(const SceneItems& items) {
    for (const auto* m : items.markers)
        if (m->kind == 1)
            if (const auto* f = m->object().get<engine::PathFollower>()) return f->path;
    return nullptr;
}

// How much smaller than the usual map: lines and markers shrink with it.
float mapScale(const Rect& area) { return std::clamp(std::min(area.w, area.h) / kMapSize, 0.5f, 1.5f); }

void paintTrack(Painter2D& p, const engine::MinimapView& view, const Rect& area, const engine::Path& path, Color c) {
    const float width = 7 * mapScale(area);
    const auto& pts = path.points;
    const std::size_t n = pts.size();
    if (n < 2) return;
    const std::size_t last = path.closed ? n : n - 1;   // index of the segments' last end (n: back to the first)
    P2 from = minimapPoint(view, area, pts[0]);
    for (std::size_t i = 1; i <= last; ++i) {
        const P2 to = minimapPoint(view, area, pts[i % n]);
        if (i != last && apart(from, to) < kShortestSegment) continue;
        p.line(from, to, width, c);
        from = to;
    }
}

} // namespace

P2 minimapPoint(const engine::MinimapView& v, const Rect& a, engine::Vec3 w) {
    float half = std::min(a.w, a.h) / 2 * 0.92f;
    float k = half / std::max(1.f, v.worldRadius);
    return {a.x + a.w / 2 + (w.x - v.centreX) * k, a.y + a.h / 2 + (w.z - v.centreZ) * k};
}

void paintMinimapTracks(Painter2D& p, const SceneItems& items, const engine::Object& mapObject, const Rect& area) {
    const auto& view = *mapObject.get<engine::MinimapView>();
    // Where riders have routes of their own (the free ride), the user's stands out over the others.
    const engine::Path* mine = usersRoute(items);
    const bool apartRoutes = mine && std::any_of(items.tracks.begin(), items.tracks.end(), [&](auto& t) { return t.path == mine; });
    const SceneItems::Track* own = nullptr;
    for (auto& t : items.tracks) {
        if (apartRoutes && t.path == mine) { own = &t; continue; }
        // The others dimmed by colour, not by transparency: see-through segments show their joins.
        const Color c = t.view->water ? (apartRoutes ? Color::rgb(0x4d7ea6) : Color::rgb(0x7fc8ff, 0.9f))
                                      : (apartRoutes ? Color::rgb(0x8a9099) : Color::rgb(0xe8e8e8, 0.9f));
        paintTrack(p, view, area, *t.path, c);
    }
    if (own) paintTrack(p, view, area, *own->path, own->view->water ? Color::rgb(0xa8dcff) : Color::rgb(0xffffff));
}

void paintMinimapMarkers(Painter2D& p, const SceneItems& items, const engine::Object& mapObject, const Rect& area) {
    const auto& view = *mapObject.get<engine::MinimapView>();
    // Markers follow the icon container's order; icons without a marker stand for the start line.
    const engine::Object* icons = mapObject.findChild("Icons");
    for (const auto* m : items.markers)
        if (!icons && m->icon && m->icon->parent()) icons = m->icon->parent();
    if (!icons) return;
    const float size = mapScale(area);
    for (std::size_t i = 0; i < icons->childCount(); ++i) {
        const engine::Object* icon = icons->child(i);
        if (!icon->activeSelf()) continue;
        if (const engine::MinimapMarker* marker = items.markerWithIcon(icon)) {
            P2 at = minimapPoint(view, area, marker->object().position());
            if (!std::isfinite(at.x) || !std::isfinite(at.y)) continue;
            at = {std::clamp(at.x, area.x, area.x + area.w), std::clamp(at.y, area.y, area.y + area.h)};
            bool user = marker->kind == 1;
            float r = (user ? 13 : 9) * size;
            // Two quads a marker rather than two fans of twenty triangles: software GL pays by the
            // triangle, and a full room has a hundred markers and more.
            p.spot(at, r + 2.5f * size, Color::rgb(0xffffff));
            p.spot(at, r, user ? Color::rgb(0xffb020) : Color::rgb(0x3d8bff));
        } else if (!items.startLines.empty()) {
            const auto* img = icon->get<engine::Image>();
            if (!img || img->sprite != "flag") continue;
            P2 at = minimapPoint(view, area, items.startLines.front()->position());
            drawSprite(p, "flag", {at.x - 4, at.y, 22, 22}, Color::rgb(0xffffff), 0);
        }
    }
}

} // namespace render
