/*
 * Stacks active children by rewriting their widgets' vertical offsets on each update, whatever the
 * children's heights.
 */
#include "engine/ui/vertical_layout.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/object.hpp"

namespace engine {

void VerticalLayout::update(float) { arrange(); }

void VerticalLayout::arrange() {
    Object& o = object();
    float y = top;
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        Object* c = o.child(i);
        if (!c || c->gone() || !c->activeSelf()) continue;
        if (auto* w = c->get<Widget>()) w->offsetY = y;
        // An active child without a Widget still takes up a slot.
        y -= spacing;
    }
}

} // namespace engine
