/*
 * Flattens the world's object tree into per-kind lists of raw pointers that the painters then read
 * without walking the tree again. collect() empties the lists, walks each root depth first, then
 * sorts canvases and markers. markerWithIcon() relies on that marker order, so it is valid only
 * after collect() and while the icons stay unchanged. Nothing here owns the objects, so a list
 * must not outlive them.
 */
#include "render/scene_items.hpp"

#include "engine/anim/animator.hpp"
#include "engine/mesh/mesh_components.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/view/view_hints.hpp"

#include <algorithm>
#include <functional>

namespace render {

namespace {
// The nearest source wins: the object itself, then its descendants, then its ancestors from the
// parent upwards; null when none has one.
const engine::Animator* animatorNear(const engine::Object& o) {
    if (auto* a = o.get<engine::Animator>()) return a;
    if (auto* a = o.getInChildren<engine::Animator>()) return a;
    // A model deep inside a rider ("Character/Cyclist_Mesh/Cyclist_body") moves with the rider's animator.
    for (const engine::Object* p = o.parent(); p; p = p->parent())
        if (auto* a = p->get<engine::Animator>()) return a;
    return nullptr;
}

// An inactive or gone object hides its whole subtree, whereas a disabled component drops only
// itself.
void walk(const engine::Object& o, SceneItems& s) {
    if (!o.activeSelf() || o.gone()) return;
    for (auto& c : o.components()) {
        if (!c->enabled) continue;
        engine::Behaviour* b = c.get();
        if (auto* mv = dynamic_cast<engine::ModelView*>(b)) s.models.push_back({&o, mv, animatorNear(o), o.get<engine::MeshRenderer>()});
        else if (auto* sp = dynamic_cast<engine::SpriteRenderer*>(b)) { if (sp->sprite) s.sprites.push_back(sp); }
        else if (auto* mr = dynamic_cast<engine::MeshRenderer*>(b)) {
            auto* ms = o.get<engine::MeshShape>();
            if (ms && ms->mesh) s.meshes.push_back({&o, ms, mr});
        }
        else if (auto* tv = dynamic_cast<engine::TrackView*>(b)) {
            if (auto* p = o.get<engine::Path>()) s.tracks.push_back({&o, tv, p});
        } else if (auto* lk = dynamic_cast<engine::SceneLook*>(b)) { if (!s.look) s.look = lk; }
        else if (dynamic_cast<engine::WorldLabel*>(b)) { if (o.get<engine::Label>()) s.worldLabels.push_back(&o); }
        else if (dynamic_cast<engine::Canvas*>(b)) s.canvases.push_back(&o);
        else if (auto* cam = dynamic_cast<engine::Camera*>(b)) {
            if (!s.camera && o.tag == "MainCamera") { s.camera = &o; s.cameraView = cam; }
        } else if (auto* mk = dynamic_cast<engine::MinimapMarker*>(b)) {
            if (mk->on && mk->icon) s.markers.push_back(mk);
        } else if (dynamic_cast<engine::TriggerVolume*>(b)) {
            if (o.name == "beginPoint") s.startLines.push_back(&o);
        }
    }
    // Children come after their parent's own components, which gives the lists the scene order
    // that the canvas sort falls back on.
    for (std::size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i), s);
}
} // namespace

void SceneItems::collect(const engine::World& w) {
    models.clear(); meshes.clear(); tracks.clear(); worldLabels.clear(); sprites.clear(); canvases.clear(); startLines.clear(); markers.clear();
    // The walk fills these only while they are null, so without the reset last frame's pointers
    // would stick.
    look = nullptr; camera = nullptr; cameraView = nullptr;
    for (std::size_t i = 0; i < w.rootCount(); ++i) walk(*w.root(i), *this);
    std::stable_sort(canvases.begin(), canvases.end(), engine::drawnBefore);
    // std::less orders pointers to unrelated objects consistently, which a bare < does not
    // promise; the lookup must compare the same way.
    std::sort(markers.begin(), markers.end(), [](const engine::MinimapMarker* a, const engine::MinimapMarker* b) {
        return std::less<const engine::Object*>()(a->icon, b->icon);
    });
}

const engine::MinimapMarker* SceneItems::markerWithIcon(const engine::Object* icon) const {
    auto it = std::lower_bound(markers.begin(), markers.end(), icon, [](const engine::MinimapMarker* m, const engine::Object* i) {
        return std::less<const engine::Object*>()(m->icon, i);
    });
    // lower_bound may land on the next higher icon: with markers for A and C, a search for B stops
    // at C, and the equality test turns that into null.
    return it != markers.end() && (*it)->icon == icon ? *it : nullptr;
}

} // namespace render
