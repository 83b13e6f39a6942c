#pragma once
// Lays out the active children of its object top to bottom in sibling order, `spacing`
// reference pixels apart: lists whose order the game changes (rankings, waiting rooms) follow
// their sibling order on the next frame.
#include "engine/world/behaviour.hpp"

namespace engine {

class VerticalLayout : public Cloneable<VerticalLayout> {
public:
    float spacing = 60;
    float top = 0;   // offset of the first child from its anchor
    std::string_view typeName() const override { return "VerticalLayout"; }
    UpdateOrder updateOrder() const override { return UpdateOrder::Late; }
    void update(float dt) override;
    void arrange();
};

} // namespace engine
