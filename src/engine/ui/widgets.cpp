#include "engine/ui/widgets.hpp"

#include "engine/world/world.hpp"

namespace engine {

void Button::onPointer(PointerKind kind) {
    if (kind != PointerKind::Click || !interactable || operation.empty()) return;
    Object& to = target ? *target : object();
    if (to.send(operation, argument) == 0)
        object().world().log().error("button '" + object().name + "': no receiver for '" + operation + "'");
}

Rect layoutRect(const Object& obj) {
    const Widget* w = obj.get<Widget>();
    Rect parent = obj.parent() ? layoutRect(*obj.parent()) : Rect{0, 0, kScreenWidth, kScreenHeight};
    if (!w) return parent;  // plain containers take their parent's rectangle
    if (w->stretch) return parent;
    Rect r;
    r.w = w->width * obj.localScale.x;
    r.h = w->height * obj.localScale.y;
    float ax = parent.x + parent.w * w->anchorX + w->offsetX;
    float ay = parent.y + parent.h * w->anchorY + w->offsetY;
    r.x = ax - r.w * w->pivotX;
    r.y = ay - r.h * w->pivotY;
    return r;
}

} // namespace engine
