#pragma once
// The hold-to-turn button of the free-ride screen: while held, the own camera turns about the
// vertical axis through its own position at 150 degrees per second of frame time, one step at
// most per frame and only when more than `delay` has passed since the last one.
#include "engine/ui/widgets.hpp"

namespace freeride {

class OnButtonPressed : public engine::Cloneable<OnButtonPressed, engine::Widget> {
public:
    OnButtonPressed() { takesPointer = true; }
    float delay = 0.03f;
    bool isDown = false;
    float lastIsDownTime = 0;
    static constexpr float kDegreesPerSecond = 150;

    void onPointer(engine::PointerKind kind) override;
    bool wantsUpdate() const override { return true; }
    void update(float dt) override;
    std::string_view typeName() const override { return "OnButtonPressed"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    void pointerDown() { onPointer(engine::PointerKind::Press); }
    void pointerUp() { onPointer(engine::PointerKind::Release); }
    void pointerExit() { onPointer(engine::PointerKind::Leave); }
};

} // namespace freeride
