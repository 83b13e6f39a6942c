#pragma once
// The minimap: every track as a line, the start line, and one marker per rider in the order of
// the icon container's children (the last one on top).
#include "render/painter2d.hpp"
#include "render/scene_items.hpp"

namespace engine { class MinimapView; }

namespace render {

// Map position of a world point inside `area` (reference pixels).
P2 minimapPoint(const engine::MinimapView& view, const Rect& area, engine::Vec3 world);

// The tracks, which stay put, and the markers (with the start flag), which move every frame.
void paintMinimapTracks(Painter2D& p, const SceneItems& items, const engine::Object& mapObject, const Rect& area);
void paintMinimapMarkers(Painter2D& p, const SceneItems& items, const engine::Object& mapObject, const Rect& area);

} // namespace render
