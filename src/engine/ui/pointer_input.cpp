#include "engine/ui/pointer_input.hpp"

#include "engine/ui/touch_state.hpp"
#include "engine/world/world.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace engine {

namespace {

// The shown canvases in the order the screen draws them: by sort order, then tree order.
void canvasesOf(Object& o, std::vector<Object*>& out) {
    if (!o.activeSelf() || o.gone()) return;
    if (o.get<Canvas>()) out.push_back(&o);
    for (std::size_t i = 0; i < o.childCount(); ++i) canvasesOf(*o.child(i), out);
}

void collect(Object& o, float x, float y, Widget*& best) {
    if (!o.activeSelf() || o.gone()) return;
    if (auto* w = o.get<Widget>(); w && w->enabled) {
        // A modal widget lies over everything drawn before it.
        if (w->modal || (w->takesPointer && layoutRect(o).contains(x, y))) best = w;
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

PointerInput::Pointer* PointerInput::find(PointerId id) {
    for (std::size_t i = 0; i < count_; ++i)
        if (pointers_[i].id == id) return &pointers_[i];
    return nullptr;
}

const PointerInput::Pointer* PointerInput::find(PointerId id) const {
    for (std::size_t i = 0; i < count_; ++i)
        if (pointers_[i].id == id) return &pointers_[i];
    return nullptr;
}

Widget* PointerInput::widgetOf(ObjectId id) const {
    Object* o = id ? world_.byId(id) : nullptr;
    return o ? o->get<Widget>() : nullptr;
}

std::size_t PointerInput::holders(ObjectId object, const Pointer* self, bool overOnly) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Pointer& p = pointers_[i];
        if (&p != self && p.object == object && p.holds && (p.inside || !overOnly)) ++n;
    }
    return n;
}

Widget* PointerInput::pressed() const {
    for (std::size_t i = count_; i > 0; --i)
        if (const Pointer& p = pointers_[i - 1]; p.holds)
            if (Widget* w = widgetOf(p.object)) return w;
    return nullptr;
}

Widget* PointerInput::pressed(PointerId id) const {
    const Pointer* p = find(id);
    return p && p->holds ? widgetOf(p->object) : nullptr;
}

void PointerInput::send(Widget& w, PointerKind kind, const char* what) {
    world_.guarded(what, [&] { w.onPointer(kind); });
}

bool PointerInput::finite(PointerId id, float x, float y) {
    if (std::isfinite(x) && std::isfinite(y)) return true;
    // A host that sends one usually sends a stream of them: said once.
    if (!warnedNonFinite_)
        world_.log().error("pointer input: pointer " + std::to_string(id) + " at a non-finite position (" + std::to_string(x) +
                           ", " + std::to_string(y) + ") is ignored; later ones are ignored silently");
    warnedNonFinite_ = true;
    return false;
}

bool PointerInput::press(PointerId id, float x, float y) {
    if (!finite(id, x, y)) return false;
    if (find(id)) cancel(id);   // the host lost this finger's lift
    if (count_ == kMaxPointers) return false;
    Widget* w = at(x, y);
    const ObjectId object = w ? w->object().id() : 0;
    Pointer& p = pointers_[count_++];
    p = {id, x, y, object, w != nullptr, w != nullptr};
    auto& touch = world_.service<TouchState>();
    touch.count = int(count_);
    touch.x = x;
    touch.y = y;
    ++touch.pressSerial;
    if (!w) {
        ++screenPresses_;
        return true;
    }
    // A second finger on a widget already pressed joins the hold.
    if (holders(object, &p, true) == 0) send(*w, PointerKind::Press, "pointer press");
    return true;
}

void PointerInput::move(PointerId id, float x, float y) {
    if (!finite(id, x, y)) return;
    Pointer* p = find(id);
    if (!p) return;
    p->x = x;
    p->y = y;
    if (p == &pointers_[count_ - 1]) {
        auto& touch = world_.service<TouchState>();
        touch.x = x;
        touch.y = y;
    }
    if (!p->holds || !p->inside) return;
    Widget* w = widgetOf(p->object);
    if (!w || layoutRect(w->object()).contains(x, y)) return;
    p->inside = false;
    if (holders(p->object, p, true) == 0) send(*w, PointerKind::Leave, "pointer leave");
}

void PointerInput::release(PointerId id, float x, float y) {
    if (!finite(id, x, y)) {
        end(id, 0, 0, End::Cancel);   // a finger left down would hold its widget for good
        return;
    }
    end(id, x, y, End::Lift);
}

void PointerInput::cancel(PointerId id) { end(id, 0, 0, End::Cancel); }

void PointerInput::cancelAll() {
    // The ids first: a widget's release may press or lift pointers of its own.
    std::array<PointerId, kMaxPointers> ids{};
    const std::size_t n = count_;
    for (std::size_t i = 0; i < n; ++i) ids[i] = pointers_[n - 1 - i].id;
    for (std::size_t i = 0; i < n; ++i) cancel(ids[i]);
}

void PointerInput::end(PointerId id, float x, float y, End how) {
    Pointer* found = find(id);
    if (!found) return;
    const Pointer gone = *found;
    const bool latest = found == &pointers_[count_ - 1];
    std::move(found + 1, pointers_.begin() + std::ptrdiff_t(count_), found);
    --count_;
    auto& touch = world_.service<TouchState>();
    touch.count = int(count_);
    if (latest && count_ > 0) {
        // The touch now follows an earlier finger: a new serial, so no reader takes the step
        // between the two fingers for a drag.
        touch.x = pointers_[count_ - 1].x;
        touch.y = pointers_[count_ - 1].y;
        ++touch.pressSerial;
    }

    if (!gone.object) {
        if (how == End::Lift && onScreenTap) onScreenTap(x, y);
        return;
    }
    if (!gone.holds) return;   // its widget was let go with another finger
    Widget* w = widgetOf(gone.object);
    if (!w) return;
    if (!gone.inside) {
        // Slid off before: the widget heard its Leave and waits only for the last holder.
        if (holders(gone.object, nullptr, false) == 0) send(*w, PointerKind::Release, "pointer release");
        return;
    }
    if (holders(gone.object, nullptr, true) > 0) return;   // another finger is still on it
    // The last finger over the widget lets go of it; fingers that slid off it hold nothing more.
    for (std::size_t i = 0; i < count_; ++i)
        if (Pointer& p = pointers_[i]; p.object == gone.object) p.holds = p.inside = false;
    const bool click = how == End::Lift && layoutRect(w->object()).contains(x, y);
    send(*w, PointerKind::Release, "pointer release");
    if (!click) return;
    if (Widget* still = widgetOf(gone.object)) send(*still, PointerKind::Click, "pointer click");
}

} // namespace engine
