#pragma once
#include <cstdint>
// Mouse and keyboard to the module: mouse presses, moves and releases become pointer events in
// reference pixels; shortcuts become the host-style calls a tap on the screen would make.
#include "render/screen_mapping.hpp"

#include <optional>
#include <string_view>

union SDL_Event;
namespace host { class Runtime; }
namespace engine { class PointerInput; class Widget; class InputField; }

namespace app {

enum class Shortcut { ExitQuestion, MusicPanel, NextSong, PreviousSong, ResistanceUp, ResistanceDown, ViewToggle, Mute };

// The shortcut of an SDL key code, if any.
std::optional<Shortcut> shortcutForKey(int sdlKey);
// The controller and operation a shortcut calls (the resistance ones hold a button instead).
struct ShortcutCall { std::string_view target, operation; };
std::optional<ShortcutCall> callFor(Shortcut s);

class InputMap {
public:
    InputMap(host::Runtime& rt, engine::PointerInput& pointer) : rt_(rt), pointer_(pointer) {}
    // `mapping` is in window units (the ones mouse events use).
    void handle(const SDL_Event& e, const render::ScreenMapping& mapping);

private:
    void key(Shortcut s, bool down, bool repeat);
    // Typing into the input field that the last press landed on; true when the key was its.
    bool typing(const SDL_Event& e);
    engine::InputField* focused() const;
    engine::Widget* resistanceButton(bool up) const;
    host::Runtime& rt_;
    engine::PointerInput& pointer_;
    bool mouseDown_ = false;
    engine::Widget* held_ = nullptr;   // the resistance button a key holds
    bool heldUp_ = false;
    std::uint32_t focus_ = 0;   // the object of the input field being typed into; 0: none
};

} // namespace app
