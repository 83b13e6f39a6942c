#include "engine/ui/pointer_input.hpp"

#include "engine/ui/touch_state.hpp"
#include "engine/world/world.hpp"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// The shown canvases in the order the screen draws them: by sort order, then tree order.
void canvasesOf(Object& o, std::vector<Object*>& out) {
    if (!o.activeSelf() || o.destroyed()) return;
    if (o.get<Canvas>()) out.push_back(&o);
    for (std::size_t i = 0; i < o.childCount(); ++i) canvasesOf(*o.child(i), out);
}

void collect(Object& o, float x, float y, Widget*& best) {
    if (!o.activeSelf() || o.destroyed()) return;
    if (auto* w = o.get<Widget>(); w && w->enabled) {
        // A modal widget lies over everything drawn before it.
        if (w->modal || (w->raycastTarget && layoutRect(o).contains(x, y))) best = w;
    }
    // Later siblings and children draw on top, so a later hit wins; a canvas of its own is
    // drawn, and so hit, in its turn.
    for (std::size_t i = 0; i < o.childCount(); ++i)
        if (Object& c = *o.child(i); !c.get<Canvas>()) collect(c, x, y, best);
}

} // namespace

Widget* PointerInput::at(float x, float y) const {
    std::vector<Object*> canvases;
    for (std::size_t i = 0; i < world_.rootCount(); ++i) canvasesOf(*world_.root(i), canvases);
    std::stable_sort(canvases.begin(), canvases.end(), drawnBefore);
    Widget* best = nullptr;
    for (Object* c : canvases) collect(*c, x, y, best);
    return best;
}

Widget* PointerInput::pressed() const {
    Object* o = world_.byId(pressedObject_);
    return o ? o->get<Widget>() : nullptr;
}

void PointerInput::press(float x, float y) {
    auto& touch = world_.service<TouchState>();
    touch.count = 1;
    touch.x = x;
    touch.y = y;
    ++touch.pressSerial;
    Widget* w = at(x, y);
    pressedObject_ = w ? w->object().id() : 0;
    inside_ = w != nullptr;
    if (!w) ++screenPresses_;
    if (w) world_.guarded("pointer press", [&] { w->onPointer(PointerKind::Press); });
}

void PointerInput::move(float x, float y) {
    auto& touch = world_.service<TouchState>();
    if (touch.count > 0) {
        touch.x = x;
        touch.y = y;
    }
    Widget* w = pressed();
    if (!w || !inside_) return;
    if (!layoutRect(w->object()).contains(x, y)) {
        inside_ = false;
        world_.guarded("pointer leave", [&] { w->onPointer(PointerKind::Leave); });
    }
}

void PointerInput::release(float x, float y) {
    world_.service<TouchState>().count = 0;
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
