#pragma once
// Keys that press the screen's own controls, as a finger would, so the screen's own logic runs
// and a screen without that control ignores the key. The key codes are the C ABI's.
#include <optional>
#include <span>
#include <string_view>

namespace host {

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

// The shortcut of a key (a ride_key_code or a lower-case ASCII character), if any.
std::optional<Shortcut> shortcutForKey(int key);
// What the tip says when a control asks first.
inline constexpr std::string_view kAskAgainTip = "Press Esc again to leave the race";

} // namespace host
