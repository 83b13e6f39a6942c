#include "app/window/input_map.hpp"

#include "engine/ui/pointer_input.hpp"
#include "engine/ui/widgets.hpp"
#include "host/runtime.hpp"

#include <SDL.h>

namespace app {

namespace {

// Each key's controls, the topmost first: an open question before the button that opens it, a
// panel over the screen before the screen's own button. Paths are the screens' (src/scenes/).
constexpr Control kBack[] = {
    {"Canvas/exitGameToast/cancelBtn"},         // an open exit question: keep riding
    {"Canvas/UIElements/exitBtn"},              // the track race's exit question
    {"Canvas/UIElements/back"},                 // the free ride's
    {"Canvas/UIElements/backBtn", {}, true},    // the head-to-head race's way back to the lobby
    {"Canvas/endRankPanel/endBackBtn"},         // its results
    {"Canvas/endRecordPanel/backBtn"},          // a finished ride's record
    {"Canvas/lobbyRoomPanel/leaveBtn"},         // the waiting room
    {"Canvas/backBtn"},                         // the lobby's way back to the host
};
constexpr Control kConfirm[] = {{"Canvas/exitGameToast/confirmBtn"}, {"Canvas/endRankPanel/endBackBtn"}};
constexpr Control kMusicPanel[] = {{"", "ArrowButton"}};
constexpr Control kNextSong[] = {{"", "nextSong"}};
constexpr Control kPreviousSong[] = {{"", "preSong"}};
constexpr Control kResistanceUp[] = {{"plus", "dragCtrl"}};
constexpr Control kResistanceDown[] = {{"minus", "dragCtrl"}};
constexpr Control kView[] = {{"Canvas/UIElements/viewBtn"}, {"Canvas/UIElements/changeAngleBtn"}};
constexpr Control kMute[] = {{"Canvas/UIElements/muteBtn"}};
// The lobby's race rooms and free-ride rooms, by their numbers.
constexpr Control kRooms[4][1] = {{{"Canvas/RoomContent/room1/Button"}}, {{"Canvas/RoomContent/room2/Button"}},
                                  {{"Canvas/RoomContent/room3/Button"}}, {{"Canvas/RoomContent/room4/Button"}}};
constexpr Control kFreeRooms[4][1] = {{{"Canvas/FreeRooms/freeRoom1"}}, {{"Canvas/FreeRooms/freeRoom2"}},
                                      {{"Canvas/FreeRooms/freeRoom3"}}, {{"Canvas/FreeRooms/freeRoom4"}}};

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

} // namespace

std::optional<Shortcut> shortcutForKey(int k) {
    switch (k) {
    case SDLK_ESCAPE: return Shortcut{kBack};
    case SDLK_RETURN: case SDLK_KP_ENTER: return Shortcut{kConfirm};
    case SDLK_m: return Shortcut{kMusicPanel};
    case SDLK_n: case SDLK_RIGHT: return Shortcut{kNextSong};
    case SDLK_p: case SDLK_LEFT: return Shortcut{kPreviousSong};
    case SDLK_PLUS: case SDLK_EQUALS: case SDLK_KP_PLUS: case SDLK_UP: return Shortcut{kResistanceUp, true};
    case SDLK_MINUS: case SDLK_KP_MINUS: case SDLK_DOWN: return Shortcut{kResistanceDown, true};
    case SDLK_v: return Shortcut{kView};
    case SDLK_s: return Shortcut{kMute};
    case SDLK_1: case SDLK_KP_1: return Shortcut{kRooms[0]};
    case SDLK_2: case SDLK_KP_2: return Shortcut{kRooms[1]};
    case SDLK_3: case SDLK_KP_3: return Shortcut{kRooms[2]};
    case SDLK_4: case SDLK_KP_4: return Shortcut{kRooms[3]};
    case SDLK_F1: return Shortcut{kFreeRooms[0]};
    case SDLK_F2: return Shortcut{kFreeRooms[1]};
    case SDLK_F3: return Shortcut{kFreeRooms[2]};
    case SDLK_F4: return Shortcut{kFreeRooms[3]};
    default: return std::nullopt;
    }
}

std::pair<engine::Widget*, const Control*> InputMap::shown(const Shortcut& s) const {
    engine::World& w = rt_.world();
    for (const Control& c : s.controls) {
        engine::Object* o = nullptr;
        if (c.named.empty()) {
            o = w.find(c.path);
        } else if (engine::Object* holder = w.findByName(c.named)) {
            o = c.path.empty() ? holder : holder->find(c.path);
        }
        if (!o || o->destroying() || !o->activeInHierarchy()) continue;
        engine::Widget* widget = o->get<engine::Widget>();
        if (!widget || !widget->raycastTarget || !widget->enabled) continue;
        // Only what a finger could reach: not a control under an open panel that must be
        // answered first (the waiting room over the room list).
        const engine::Rect r = engine::layoutRect(*o);
        if (pointer_.at(r.x + r.w / 2, r.y + r.h / 2) == widget) return {widget, &c};
    }
    return {nullptr, nullptr};
}

void InputMap::press(engine::Widget& widget, const Control& c) {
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
                if (screen->send("showBleTips", kAskAgainTip) == 0) w.log().error("shortcut: the screen of '" + widget.object().name + "' has no tip to ask with");
            });
            return;
        }
    }
    tap(w, widget);
}

void InputMap::key(const Shortcut& s, bool down, bool repeat) {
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

engine::InputField* InputMap::focused() const {
    engine::Object* o = focus_ ? rt_.world().byId(focus_) : nullptr;
    return o && o->activeInHierarchy() ? o->get<engine::InputField>() : nullptr;
}

bool InputMap::typing(const SDL_Event& e) {
    engine::InputField* field = focused();
    if (!field) {
        if (focus_) SDL_StopTextInput();
        focus_ = 0;
        return false;
    }
    if (e.type == SDL_TEXTINPUT) {
        // Through the host's typing, so the field's character limit holds.
        if (auto err = rt_.type(field->object().name, field->text + e.text.text)) rt_.world().log().error("typing: " + *err);
        return true;
    }
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
    if (e.type == SDL_KEYUP) return true;
    switch (e.key.keysym.sym) {
    case SDLK_BACKSPACE:
        // One character, not one byte.
        while (!field->text.empty() && (static_cast<unsigned char>(field->text.back()) & 0xC0) == 0x80) field->text.pop_back();
        if (!field->text.empty()) field->text.pop_back();
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        rt_.world().guarded("submit", [&] { field->object().send("OnSumbit"); });
        return true;
    case SDLK_ESCAPE:
        focus_ = 0;
        SDL_StopTextInput();
        return true;
    default:
        return true;   // letters are the field's while it has the focus, not shortcuts
    }
}

void InputMap::handle(const SDL_Event& e, const render::ScreenMapping& m) {
    float x = 0, y = 0;
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) return;
        m.toReference(float(e.button.x), float(e.button.y), x, y);
        mouseDown_ = true;
        pointer_.press(x, y);
        // A press on an input field gives it the keyboard; a press anywhere else takes it back.
        if (auto* pressed = pointer_.pressed(); pressed && dynamic_cast<engine::InputField*>(pressed)) {
            focus_ = pressed->object().id();
            SDL_StartTextInput();
        } else if (focus_) {
            focus_ = 0;
            SDL_StopTextInput();
        }
        break;
    case SDL_MOUSEMOTION:
        if (!mouseDown_) return;
        m.toReference(float(e.motion.x), float(e.motion.y), x, y);
        pointer_.move(x, y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) return;
        m.toReference(float(e.button.x), float(e.button.y), x, y);
        mouseDown_ = false;
        pointer_.release(x, y);
        break;
    case SDL_WINDOWEVENT:
        // Leaving the window while holding counts as leaving the held button.
        if (e.window.event == SDL_WINDOWEVENT_LEAVE && mouseDown_) pointer_.move(-1e6f, -1e6f);
        break;
    case SDL_TEXTINPUT:
        if (!typing(e)) return;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (typing(e)) break;
        if (auto s = shortcutForKey(e.key.keysym.sym)) key(*s, e.type == SDL_KEYDOWN, e.key.repeat != 0);
        break;
    default:
        return;
    }
    rt_.world().flush();
}

} // namespace app
