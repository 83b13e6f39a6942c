/*
 * Turns a button click into a named operation sent to an object, and works out widget rectangles
 * by climbing to the root and resolving back down. Rectangles are computed afresh on each call, so
 * moves and resizes show at once.
 */
#include "engine/ui/widgets.hpp"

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

Rect screenRect(World& world) {
    const ScreenSize& s = world.service<ScreenSize>();
    return {0, 0, s.width, s.height};
}

Rect layoutRect(const Object& obj) {
    const Widget* w = obj.get<Widget>();
    Rect parent = obj.parent() ? layoutRect(*obj.parent()) : screenRect(obj.world());
    if (!w) return parent;  // plain containers take their parent's rectangle
    // Stretch ignores size, scale, offsets and local position.
    if (w->stretch) return parent;
    Rect r;
    r.w = w->width * obj.localScale().x;
    r.h = w->height * obj.localScale().y;
    // The local position moves a widget from its laid-out place (tweens slide panels so).
    float ax = parent.x + parent.w * w->anchorX + w->offsetX + obj.localPosition().x;
    float ay = parent.y + parent.h * w->anchorY + w->offsetY + obj.localPosition().y;
    if (const Object* list = obj.parent(); list && list->get<ListLayout>()) {
        // In a list: below every earlier sibling, from the list's top edge.
        float above = 0;
        const float gap = list->get<ListLayout>()->spacing;
        // Inactive siblings take no room. In a parent 400 high at y 0, two unscaled 40-high rows
        // with gap 4 make `above` 88, so the third row's top is at 312. The vertical anchor and
        // offsetY play no part here.
        for (std::size_t i = 0; i < list->childCount() && list->child(i) != &obj; ++i)
            if (const Widget* sw = list->child(i)->get<Widget>(); sw && list->child(i)->activeSelf())
                above += sw->height * list->child(i)->localScale().y + gap;
        ay = parent.y + parent.h - above - r.h * (1 - w->pivotY) + obj.localPosition().y;
    }
    r.x = ax - r.w * w->pivotX;
    r.y = ay - r.h * w->pivotY;
    return r;
}

// Both objects must carry a Canvas. Equal orders compare false either way, as a stable sort needs.
bool drawnBefore(const Object* a, const Object* b) { return a->get<Canvas>()->sortOrder < b->get<Canvas>()->sortOrder; }

} // namespace engine
