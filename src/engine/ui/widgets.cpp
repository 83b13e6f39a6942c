#include "engine/ui/widgets.hpp"

#include "engine/core/assert.hpp"
#include "engine/ui/screen_size.hpp"
#include "engine/world/world.hpp"

namespace engine {

void Button::onPointer(PointerKind kind) {
    if (kind != PointerKind::Click || !interactable || operation.empty()) return;
    // A set target wins over the name; with neither, the button's own object receives the
    // operation.
    Object* found = target ? target : targetName.empty() ? &object() : object().world().findByName(targetName);
    if (!found) {
        object().world().log().error("button '" + object().name + "': no object named '" + targetName + "'");
        return;
    }
    Object& to = *found;
    if (to.send(operation, argument) == 0)
        object().world().log().error("button '" + object().name + "': no receiver for '" + operation + "'");
}

namespace {

Rect safeOf(const ScreenSize& s) {
    return {s.safe.left, s.safe.bottom, s.width - s.safe.left - s.safe.right, s.height - s.safe.bottom - s.safe.top};
}

// What an object covers, and where what is anchored in it lays out.
struct Frame { Rect covers, lays; };

Frame screenFrame(World& world) {
    const ScreenSize& s = world.service<ScreenSize>();
    return {{0, 0, s.width, s.height}, safeOf(s)};
}

Frame frameOf(const Object& obj) {
    const Frame parent = obj.parent() ? frameOf(*obj.parent()) : screenFrame(obj.world());
    const Widget* w = obj.get<Widget>();
    if (!w || w->stretch) return parent;  // plain containers and stretched widgets take their parent's
    const Rect in = parent.lays;
    Rect r;
    r.w = w->width * obj.localScale().x;
    r.h = w->height * obj.localScale().y;
    // The local position moves a widget from its laid-out place (tweens slide panels so).
    float ax = in.x + in.w * w->anchorX + w->offsetX + obj.localPosition().x;
    float ay = in.y + in.h * w->anchorY + w->offsetY + obj.localPosition().y;
    const Object* list = obj.parent();
    if (const ListLayout* layout = list ? list->get<ListLayout>() : nullptr) {
        // In a list: below every earlier sibling, from the list's top edge.
        float above = 0;
        const ListLayout& l = *layout;
        auto height = [&](const Object& o) {
            const Widget* sw = o.get<Widget>();
            return sw && o.activeSelf() ? sw->height * o.localScale().y + l.spacing : 0.f;
        };
        if (l.ordered) {
            // Below the children listed before it; one not listed lies far out of sight.
            std::size_t i = 0;
            for (; i < l.order.size() && l.order[i] != obj.id(); ++i)
                if (const Object* o = obj.world().byId(l.order[i]); o && o->parent() == list && !o->gone()) above += height(*o);
            if (i == l.order.size()) above = 1e7f;
        } else {
            for (std::size_t i = 0; i < list->childCount() && list->child(i) != &obj; ++i) above += height(*list->child(i));
        }
        ay = in.y + in.h - above - r.h * (1 - w->pivotY) + obj.localPosition().y;
    }
    r.x = ax - r.w * w->pivotX;
    r.y = ay - r.h * w->pivotY;
    return {r, r};
}

} // namespace

Rect layoutRect(const Object& obj) { return frameOf(obj).covers; }

Rect screenRect(World& world) { return screenFrame(world).covers; }

Rect safeRect(World& world) { return safeOf(world.service<ScreenSize>()); }

bool drawnBefore(const Object* a, const Object* b) {
    const Canvas* ca = a->get<Canvas>();
    const Canvas* cb = b->get<Canvas>();
    // Both callers sort only objects they collected for having a Canvas.
    RIDE_ASSERT(ca && cb);
    return ca->sortOrder < cb->sortOrder;
}

} // namespace engine
