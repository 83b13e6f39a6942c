#include "host/view/view_input.hpp"

#include "engine/ui/pointer_input.hpp"
#include "engine/ui/widgets.hpp"
#include "host/runtime.hpp"
#include "render/screen_mapping.hpp"
#include "ride/ride_module.h"

#include <cmath>

namespace host {

namespace {

// A finger's tap: press, release and click on the same control.
void tap(engine::World& w, engine::Widget& widget) {
    const engine::ObjectId id = widget.object().id();
    for (engine::PointerKind k : {engine::PointerKind::Press, engine::PointerKind::Release, engine::PointerKind::Click}) {
        // A control that the previous step removed takes nothing more.
        engine::Object* o = w.byId(id);
        engine::Widget* still = o && o->activeInHierarchy() ? o->get<engine::Widget>() : nullptr;
        if (still != &widget) return;
        w.guarded("shortcut", [&] { widget.onPointer(k); });
    }
}

// The field's rectangle in view pixels, origin top left.
void viewRect(const engine::Object& o, ViewPixels view, int& x, int& y, int& w, int& h) {
    const engine::Rect r = engine::layoutRect(o);
    const render::ScreenMapping& m = view;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    m.toWindow(r.x, r.y + r.h, x0, y0);
    m.toWindow(r.x + r.w, r.y, x1, y1);
    x = int(std::lround(x0));
    y = int(std::lround(y0));
    w = int(std::lround(x1 - x0));
    h = int(std::lround(y1 - y0));
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates.
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (n == 9 || (n > 0 && i + n >= s.size())) return false;
        char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

} // namespace

std::pair<engine::Widget*, const Control*> ViewInput::shown(const Shortcut& s) const {
    engine::World& w = rt_.world();
    auto& pointer = w.service<engine::PointerInput>();
    for (const Control& c : s.controls) {
        engine::Object* o = nullptr;
        if (c.named.empty()) {
            o = w.find(c.path);
        } else if (engine::Object* holder = w.findByName(c.named)) {
            o = c.path.empty() ? holder : holder->find(c.path);
        }
        if (!o || o->gone() || !o->activeInHierarchy()) continue;
        engine::Widget* widget = o->get<engine::Widget>();
        if (!widget || !widget->takesPointer || !widget->enabled) continue;
        // Only what a finger could reach: not a control under an open panel that must be
        // answered first (the waiting room over the room list).
        const engine::Rect r = engine::layoutRect(*o);
        if (pointer.at(r.x + r.w / 2, r.y + r.h / 2) == widget) return {widget, &c};
    }
    return {nullptr, nullptr};
}

void ViewInput::press(engine::Widget& widget, const Control& c) {
    engine::World& w = rt_.world();
    if (c.askFirst) {
        // The screen's tip (a "Tips" panel with its "TipsContent" beside the control's canvas)
        // asks; the question lasts as long as the tip shows it.
        engine::Object* screen = &widget.object();
        while (screen->parent()) screen = screen->parent();
        engine::Object* tips = screen->findChild("Tips");
        engine::Object* text = screen->find("Tips/TipsContent");
        auto* label = text ? text->get<engine::Label>() : nullptr;
        const bool asked = tips && tips->activeInHierarchy() && label && label->text == kAskAgainTip;
        if (!asked) {
            w.guarded("shortcut", [&] {
                if (screen->send("showBleTips", kAskAgainTip) == 0)
                    w.log().error("shortcut: the screen of '" + widget.object().name + "' has no tip to ask with");
            });
            return;
        }
    }
    tap(w, widget);
}

void ViewInput::shortcut(const Shortcut& s, bool down, bool repeat) {
    engine::World& w = rt_.world();
    if (s.held) {
        // Held like the on-screen button: press on key down, release on key up; a second held
        // key waits until the first is let go.
        if (down && !repeat && !held_) {
            auto [widget, control] = shown(s);
            if (!widget) return;
            held_ = widget->object().id();
            heldBy_ = s.controls.data();
            w.guarded("shortcut", [&] { widget->onPointer(engine::PointerKind::Press); });
        } else if (!down && held_ && heldBy_ == s.controls.data()) {
            engine::Object* o = w.byId(held_);
            if (engine::Widget* widget = o ? o->get<engine::Widget>() : nullptr)
                w.guarded("shortcut", [&] { widget->onPointer(engine::PointerKind::Release); });
            held_ = 0;
            heldBy_ = nullptr;
        }
        return;
    }
    if (!down || repeat) return;
    if (auto [widget, control] = shown(s); widget) press(*widget, *control);
}

engine::InputField* ViewInput::focused() const {
    engine::Object* o = focus_ ? rt_.world().byId(focus_) : nullptr;
    return o && !o->gone() && o->activeInHierarchy() ? o->get<engine::InputField>() : nullptr;
}

void ViewInput::focus(engine::InputField* field, ViewPixels view) {
    const std::uint32_t id = field ? field->object().id() : 0;
    if (id == focus_) return;
    // The field that had it, hidden or not, shows no caret any more.
    if (engine::Object* o = focus_ ? rt_.world().byId(focus_) : nullptr)
        if (auto* before = o->get<engine::InputField>()) before->hasKeyboard = false;
    if (field) field->hasKeyboard = true;
    focus_ = id;
    if (!onTextInput) return;
    int x = 0, y = 0, w = 0, h = 0;
    if (field) viewRect(field->object(), view, x, y, w, h);
    onTextInput(field != nullptr, x, y, w, h);
}

void ViewInput::check(ViewPixels view) {
    if (focus_ && !focused()) focus(nullptr, view);
}

// A key while a field has the keyboard; true when it was the field's.
bool ViewInput::typingKey(int key, bool down) {
    engine::InputField* field = focused();
    if (!field) return false;
    if (!down) return true;
    switch (key) {
    case RIDE_KEY_BACKSPACE:
        // One character, not one byte.
        while (!field->text.empty() && (static_cast<unsigned char>(field->text.back()) & 0xC0) == 0x80) field->text.pop_back();
        if (!field->text.empty()) field->text.pop_back();
        return true;
    case RIDE_KEY_ENTER:
        rt_.world().guarded("submit", [&] { field->object().send("OnSumbit"); });
        return true;
    case RIDE_KEY_ESCAPE:
        focus(nullptr, {});
        return true;
    default:
        return true;   // letters are the field's while it has the keyboard, not shortcuts
    }
}

int ViewInput::pointer(std::int64_t id, int phase, float x, float y, ViewPixels view, std::string& error) {
    if (phase < RIDE_POINTER_DOWN || phase > RIDE_POINTER_CANCEL) {
        error = "ride_pointer: phase " + std::to_string(phase) + " is none of DOWN, MOVE, UP, CANCEL";
        return RIDE_ERROR_ARGUMENT;
    }
    if (phase != RIDE_POINTER_CANCEL && (!std::isfinite(x) || !std::isfinite(y))) {
        error = "ride_pointer: the position is not a finite number";
        return RIDE_ERROR_ARGUMENT;
    }
    engine::World& w = rt_.world();
    auto& pointer = w.service<engine::PointerInput>();
    float rx = 0, ry = 0;
    view.toReference(x, y, rx, ry);
    switch (phase) {
    case RIDE_POINTER_DOWN: {
        if (!pointer.press(id, rx, ry)) {
            error = "ride_pointer: ten pointers are down already";
            return RIDE_ERROR_ARGUMENT;
        }
        // A press on an input field gives it the keyboard; a press anywhere else takes it back.
        engine::Widget* pressed = pointer.pressed(id);
        auto* field = pressed ? dynamic_cast<engine::InputField*>(pressed) : nullptr;
        if (field || focus_) focus(field, view);
        break;
    }
    case RIDE_POINTER_MOVE: pointer.move(id, rx, ry); break;
    case RIDE_POINTER_UP: pointer.release(id, rx, ry); break;
    case RIDE_POINTER_CANCEL: pointer.cancel(id); break;
    }
    w.flush();
    check(view);
    return RIDE_OK;
}

int ViewInput::key(int key, bool down, bool repeat, ViewPixels view, std::string&) {
    if (!typingKey(key, down)) {
        if (auto s = shortcutForKey(key)) shortcut(*s, down, repeat);
    }
    rt_.world().flush();
    check(view);
    return RIDE_OK;
}

int ViewInput::text(std::string_view utf8, std::string& error) {
    if (!validUtf8(utf8)) {
        error = "ride_text: the text is not UTF-8";
        return RIDE_ERROR_ARGUMENT;
    }
    engine::InputField* field = focused();
    if (!field) {
        error = "ride_text: no text field has the keyboard";
        return RIDE_ERROR_ORDER;
    }
    // Line breaks and other control characters are no part of a chat line; Enter submits.
    std::string clean;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
    // Through the host's typing, so the field's character limit holds.
    if (auto err = rt_.type(field->object().name, field->text + clean)) {
        error = "ride_text: " + *err;
        return RIDE_ERROR_ARGUMENT;
    }
    rt_.world().flush();
    return RIDE_OK;
}

void ViewInput::cancelAll() {
    engine::World& w = rt_.world();
    w.service<engine::PointerInput>().cancelAll();
    if (held_) {
        engine::Object* o = w.byId(held_);
        if (engine::Widget* widget = o ? o->get<engine::Widget>() : nullptr)
            w.guarded("shortcut", [&] { widget->onPointer(engine::PointerKind::Release); });
        held_ = 0;
        heldBy_ = nullptr;
    }
    w.flush();
}

} // namespace host
