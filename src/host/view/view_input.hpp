#pragma once
// A host's touches, keys and committed text to the module. Pointers become presses of the
// widgets under them (each finger its own, so one can hold a control while another taps); a key
// presses the screen's own control (host/view/key_shortcuts.hpp); while a text field has the
// keyboard, keys and text are the field's. The host is told when a field takes the keyboard and
// when it is done with it.
#include "host/view/key_shortcuts.hpp"
#include "render/screen_mapping.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace engine { class Widget; class InputField; }

namespace host {

class Runtime;

// The view in its pixels (its size and safe-area insets): pointers come in its pixels, origin at
// the top left.
using ViewPixels = render::ScreenMapping;

class ViewInput {
public:
    explicit ViewInput(Runtime& rt) : rt_(rt) {}
    // A ride_result and, on failure, why.
    int pointer(std::int64_t id, int phase, float x, float y, ViewPixels view, std::string& error);
    int key(int key, bool down, bool repeat, ViewPixels view, std::string& error);
    int text(std::string_view utf8, std::string& error);
    // Every finger and held key let go without a click (the app went to the background).
    void cancelAll();
    // Tells the host when the field that had the keyboard is gone or hidden.
    void check(ViewPixels view);

    // active, and the field's rectangle in view pixels (x, y from the top left, width, height).
    std::function<void(bool active, int x, int y, int w, int h)> onTextInput;

private:
    std::pair<engine::Widget*, const Control*> shown(const Shortcut& s) const;
    void press(engine::Widget& w, const Control& c);
    void shortcut(const Shortcut& s, bool down, bool repeat);
    bool typingKey(int key, bool down);
    engine::InputField* focused() const;
    void focus(engine::InputField* field, ViewPixels view);
    Runtime& rt_;
    std::uint32_t held_ = 0;                 // the object of the control a key holds; 0: none
    const Control* heldBy_ = nullptr;        // the controls of the key that holds it
    std::uint32_t focus_ = 0;                // the input field that has the keyboard; 0: none
};

} // namespace host
