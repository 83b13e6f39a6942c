#pragma once
// One resistance button: a tap sends the shown level plus or minus one; holding it steps the
// shown level by three every 0.2 s; the release sends the working level.
#include "engine/ui/widgets.hpp"

#include <string>

namespace audio {

class ButtonPressed : public engine::Cloneable<ButtonPressed, engine::Widget> {
public:
    ButtonPressed() { takesPointer = true; }
    float delay = 0.2f;
    bool isDown = false;
    float lastIsDownTime = 0;
    std::string btnFlag;    // "-" lowers the level; anything else raises it
    int dragValue = 0;

    void onPointer(engine::PointerKind kind) override;
    void pointerDown();
    void pointerUp();
    void pointerExit();
    bool wantsUpdate() const override { return true; }
    void update(float dt) override;
    std::string_view typeName() const override { return "ButtonPressed"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    float now() const;
    // The working level: one step beyond the shown one; false when there is none to take.
    bool takeShownLevel();
};

} // namespace audio
