/*
 * Turns presses on one button into a new resistance level. A press takes the level shown in
 * MusicManager's dragValue label plus or minus one, update moves the label on while the button
 * stays held, and the release sends the working level through MusicManager. The label is the
 * shared state: each step starts again from its text.
 */
#include "audio/button_pressed.hpp"

#include "audio/music_manager.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"

#include <algorithm>

namespace audio {

float ButtonPressed::now() const { return float(world().time()); }

void ButtonPressed::onPointer(engine::PointerKind kind) {
    switch (kind) {
    case engine::PointerKind::Press: pointerDown(); break;
    case engine::PointerKind::Release: pointerUp(); break;
    case engine::PointerKind::Leave: pointerExit(); break;
    case engine::PointerKind::Click: break;
    }
}

void ButtonPressed::pointerDown() {
    isDown = true;
    lastIsDownTime = now();
    // At once, not at the next frame: a tap whose press and release come between two frames
    // would otherwise send the level its last use left (0 the first time).
    takeShownLevel();
}

void ButtonPressed::pointerUp() {
    isDown = false;
    auto* mm = MusicManager::Instance;
    if (!mm) return;
    mm->isDragCtrl = false;
    mm->sendDragValueToBle(std::to_string(dragValue));
}

void ButtonPressed::pointerExit() { isDown = false; }

bool ButtonPressed::takeShownLevel() {
    auto* mm = MusicManager::Instance;
    if (!mm || !mm->dragValue) return false;
    auto shown = engine::text::parseInt(mm->dragValue->text);
    if (!shown) return false;  // not a level: the release sends the last working one
    // Stored before the limit test, so a press at a shown 100 cannot step up yet leaves 100 for
    // the release to send.
    dragValue = int(*shown);
    if (btnFlag == "-") {
        if (dragValue <= 0) return false;
        dragValue -= 1;
    } else {
        if (dragValue >= 100) return false;
        dragValue += 1;
    }
    return true;
}

void ButtonPressed::update(float) {
    auto* mm = MusicManager::Instance;
    // isDown is tested first so that an idle button keeps its level; a true takeShownLevel also
    // proves that mm and its label exist, which the lines below need.
    if (!isDown || !takeShownLevel()) return;
    const bool lower = btnFlag == "-";
    if (now() - lastIsDownTime <= delay) return;
    mm->isDragCtrl = true;
    if (lower) {
        if (dragValue < 1) return;
        dragValue = std::max(dragValue - 2, 0);
    } else {
        if (dragValue > 99) return;
        // With the step already taken this makes three: a shown 50 became 51 and is now 53; a
        // shown 98 became 99 and stops at 100.
        dragValue = std::min(dragValue + 2, 100);
    }
    mm->dragValue->text = std::to_string(dragValue);
    lastIsDownTime = now();
}

std::span<const engine::Operation> ButtonPressed::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&ButtonPressed::pointerDown>("pointerDown"),
        op<&ButtonPressed::pointerUp>("pointerUp"),
        op<&ButtonPressed::pointerExit>("pointerExit"),
    };
    return ops;
}

std::span<const engine::Field> ButtonPressed::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {field<&ButtonPressed::dragValue>("dragValue"), field<&ButtonPressed::isDown>("isDown")};
    return fs;
}

} // namespace audio
