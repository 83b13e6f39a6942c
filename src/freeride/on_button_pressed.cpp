/*
 * Pointer events only set or clear a held flag; the per-frame update does the turning while it is
 * set. Both write lastIsDownTime: a press sets it to world time and each turn step moves it
 * forward, so the first step also waits out the delay.
 */
#include "freeride/on_button_pressed.hpp"

#include "engine/world/world.hpp"
#include "freeride/free_motion_init.hpp"

namespace freeride {

void OnButtonPressed::onPointer(engine::PointerKind kind) {
    if (kind == engine::PointerKind::Press) {
        isDown = true;
        lastIsDownTime = float(world().time());
    } else if (kind == engine::PointerKind::Release || kind == engine::PointerKind::Leave) {
        isDown = false;
    }
}

void OnButtonPressed::update(float dt) {
    if (!isDown) return;
    const float now = float(world().time());
    // The gap must be strictly more than the delay: with 0.03 s and frames 0.02 s apart, a step
    // comes on every second frame.
    if (!(now - lastIsDownTime > delay)) return;
    auto* init = FreeMotionInit::Instance;
    if (init && init->Mycharacter)
        if (engine::Object* cam = init->Mycharacter->findChild("Camera"))
            cam->setRotation(engine::fromEuler({0, kDegreesPerSecond * dt, 0}) * cam->rotation());
    lastIsDownTime = now;
}

std::span<const engine::Operation> OnButtonPressed::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&OnButtonPressed::pointerDown>("pointerDown"),
        op<&OnButtonPressed::pointerUp>("pointerUp"),
        op<&OnButtonPressed::pointerExit>("pointerExit"),
    };
    return ops;
}

std::span<const engine::Field> OnButtonPressed::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&OnButtonPressed::isDown>("isDown"),
        field<&OnButtonPressed::lastIsDownTime>("lastIsDownTime"),
    };
    return fs;
}

} // namespace freeride
