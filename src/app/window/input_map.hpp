#pragma once
#include <cstdint>
// Mouse and keyboard to the module: mouse presses, moves and releases become pointer events in
// reference pixels; a shortcut presses an on-screen control the way a finger would, so the
// screen's own logic runs and a screen without that control ignores the key.
#include "render/screen_mapping.hpp"

#include <optional>
#include <span>
#include <string_view>

union SDL_Event;
namespace host { class Runtime; }
namespace engine { class PointerInput; class Widget; class InputField; class Object; }

namespace app {

// An on-screen control: an object by its path from the roots ("Canvas/UIElements/exitBtn"), or,
// with `named`, the first object of that name and `path` below it (the lasting music player's
// controls, whose holder's name holds a slash).
struct Control {
    std::string_view path;
    std::string_view named = {};
    // Its press cannot be undone and its screen asks nothing (the head-to-head race's way back
    // to the lobby): a first press only asks, in the screen's tip, and a press while that tip
    // shows goes to the control.
    bool askFirst = false;
};

struct Shortcut {
    std::span<const Control> controls;   // the first one the screen shows is pressed
    bool held = false;                   // pressed on key down, let go on key up (resistance)
};

// The shortcut of an SDL key code, if any.
std::optional<Shortcut> shortcutForKey(int sdlKey);
// What the tip says when a control asks first.
inline constexpr std::string_view kAskAgainTip = "Press Esc again to leave the race";

class InputMap {
public:
    InputMap(host::Runtime& rt, engine::PointerInput& pointer) : rt_(rt), pointer_(pointer) {}
    // `mapping` is in window units (the ones mouse events use).
    void handle(const SDL_Event& e, const render::ScreenMapping& mapping);

private:
    void key(const Shortcut& s, bool down, bool repeat);
    // The first of `s`'s controls that the screen shows and a finger could press: a press at its
    // middle would reach it.
    std::pair<engine::Widget*, const Control*> shown(const Shortcut& s) const;
    void press(engine::Widget& w, const Control& c);
    // Typing into the input field that the last press landed on; true when the key was its.
    bool typing(const SDL_Event& e);
    engine::InputField* focused() const;
    host::Runtime& rt_;
    engine::PointerInput& pointer_;
    bool mouseDown_ = false;
    std::uint32_t held_ = 0;                 // the object of the control a key holds; 0: none
    const Control* heldBy_ = nullptr;        // the controls of the key that holds it
    std::uint32_t focus_ = 0;   // the object of the input field being typed into; 0: none
};

} // namespace app
