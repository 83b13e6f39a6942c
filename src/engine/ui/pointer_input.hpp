#pragma once
// Routes pointer presses and releases to the topmost widget under the pointer that takes them,
// topmost as the screen draws them (canvases by sort order, later siblings and children over
// earlier ones); a shown modal widget takes what nothing over it takes. A press and release on
// no such widget is a screen tap.
//
// Up to kMaxPointers fingers are tracked at once, each by the host's id, each with the widget
// its press landed on: one finger holds a control while another taps. Several fingers on one
// widget are one hold of it: it gets Press when the first finger comes down on it, Leave when
// the last finger over it slides off, and Release (with Click, when lifted over it) when the
// last finger over it lifts; a finger that slid off lets go with Release only if it is the
// last one holding the widget at all. Cancel lets go like a lift, without Click or screen tap.
#include "engine/ui/widgets.hpp"
#include "engine/world/object.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace engine {

class World;

using PointerId = std::int64_t;
inline constexpr std::size_t kMaxPointers = 10;

class PointerInput {
public:
    explicit PointerInput(World& w) : world_(w) {}
    // Reference-screen pixels, origin bottom-left. Non-finite positions are ignored (a release
    // at one lets go as cancel does). False, and nothing happens, when kMaxPointers are already
    // down or the position is not finite; a press for an id that is down cancels it first.
    bool press(PointerId id, float x, float y);
    void move(PointerId id, float x, float y);
    void release(PointerId id, float x, float y);
    // The system took the touch: its widget lets go (Release) without a click or a screen tap.
    void cancel(PointerId id);
    void cancelAll();
    // The mouse, or a single finger: pointer 0.
    void press(float x, float y) { press(0, x, y); }
    void move(float x, float y) { move(0, x, y); }
    void release(float x, float y) { release(0, x, y); }

    std::function<void(float, float)> onScreenTap;
    // The widget held by the latest press still down that holds one (the renderer draws it
    // pressed), and the one a given pointer holds.
    Widget* pressed() const;
    Widget* pressed(PointerId id) const;
    std::size_t down() const { return count_; }
    // The widget a press at (x, y) would reach; null for a screen tap.
    Widget* at(float x, float y) const;
    // Presses that landed on no control so far; a screen that reacts to taps compares it each frame.
    std::uint64_t screenPresses() const { return screenPresses_; }

private:
    struct Pointer {
        PointerId id = 0;
        float x = 0, y = 0;
        ObjectId object = 0;   // the widget the press landed on; 0: the screen
        bool holds = false;    // still part of that widget's hold (not let go with another finger)
        bool inside = false;   // over the widget since the press
    };
    enum class End { Lift, Cancel };
    Pointer* find(PointerId id);
    const Pointer* find(PointerId id) const;
    Widget* widgetOf(ObjectId id) const;
    // Pointers other than `self` that hold `object`, and those of them over it.
    std::size_t holders(ObjectId object, const Pointer* self, bool overOnly) const;
    void end(PointerId id, float x, float y, End how);
    void send(Widget& w, PointerKind kind, const char* what);
    bool finite(PointerId id, float x, float y);

    World& world_;
    // Down pointers in press order: the last is the latest.
    std::array<Pointer, kMaxPointers> pointers_{};
    std::size_t count_ = 0;
    std::uint64_t screenPresses_ = 0;
    bool warnedNonFinite_ = false;
};

} // namespace engine
