#pragma once
// Routes pointer presses and releases to the topmost widget under the pointer that takes them,
// topmost as the screen draws them (canvases by sort order, later siblings and children over
// earlier ones); a shown modal widget takes what nothing over it takes. A press and release on
// no such widget is a screen tap.
#include "engine/ui/widgets.hpp"
#include "engine/world/object.hpp"

#include <cstdint>
#include <functional>

namespace engine {

class World;

class PointerInput {
public:
    explicit PointerInput(World& w) : world_(w) {}
    void press(float x, float y);     // reference-screen pixels, origin bottom-left
    void move(float x, float y);
    void release(float x, float y);
    std::function<void(float, float)> onScreenTap;
    Widget* pressed() const;
    // The widget a press at (x, y) would reach; null for a screen tap.
    Widget* at(float x, float y) const;
    // Presses that landed on no control so far; a screen that reacts to taps compares it each frame.
    std::uint64_t screenPresses() const { return screenPresses_; }

private:
    World& world_;
    ObjectId pressedObject_ = 0;
    bool inside_ = false;
    std::uint64_t screenPresses_ = 0;
};

} // namespace engine
