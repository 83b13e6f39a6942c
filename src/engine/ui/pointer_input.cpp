#include "engine/ui/pointer_input.hpp"

#include "engine/world/world.hpp"

namespace engine {

static void collect(Object& o, float x, float y, Widget*& best) {
    if (!o.activeSelf() || o.destroyed()) return;
    if (auto* w = o.get<Widget>(); w && w->raycastTarget && w->enabled && layoutRect(o).contains(x, y)) best = w;
    // Later siblings and children draw on top, so a later hit wins.
    for (std::size_t i = 0; i < o.childCount(); ++i) collect(*o.child(i), x, y, best);
}

Widget* PointerInput::hit(float x, float y) const {
    Widget* best = nullptr;
    for (std::size_t i = 0; i < world_.rootCount(); ++i) collect(*world_.root(i), x, y, best);
    return best;
}

Widget* PointerInput::pressed() const {
    Object* o = world_.byId(pressedObject_);
    return o ? o->get<Widget>() : nullptr;
}

void PointerInput::press(float x, float y) {
    Widget* w = hit(x, y);
    pressedObject_ = w ? w->object().id() : 0;
    inside_ = w != nullptr;
    if (!w) ++screenPresses_;
    if (w) world_.guarded("pointer press", [&] { w->onPointer(PointerKind::Press); });
}

void PointerInput::move(float x, float y) {
    Widget* w = pressed();
    if (!w || !inside_) return;
    if (!layoutRect(w->object()).contains(x, y)) {
        inside_ = false;
        world_.guarded("pointer leave", [&] { w->onPointer(PointerKind::Leave); });
    }
}

void PointerInput::release(float x, float y) {
    Widget* w = pressed();
    bool wasAny = pressedObject_ != 0;
    pressedObject_ = 0;
    if (w) {
        world_.guarded("pointer release", [&] { w->onPointer(PointerKind::Release); });
        if (inside_ && layoutRect(w->object()).contains(x, y))
            world_.guarded("pointer click", [&] { w->onPointer(PointerKind::Click); });
    } else if (!wasAny && onScreenTap) {
        onScreenTap(x, y);
    }
    inside_ = false;
}

} // namespace engine
