#include "app/window/input_map.hpp"

#include "audio/music_manager.hpp"
#include "engine/ui/pointer_input.hpp"
#include "host/runtime.hpp"

#include <SDL.h>

namespace app {

std::optional<Shortcut> shortcutForKey(int k) {
    switch (k) {
    case SDLK_ESCAPE: return Shortcut::ExitQuestion;
    case SDLK_m: return Shortcut::MusicPanel;
    case SDLK_n: case SDLK_RIGHT: return Shortcut::NextSong;
    case SDLK_p: case SDLK_LEFT: return Shortcut::PreviousSong;
    case SDLK_PLUS: case SDLK_EQUALS: case SDLK_KP_PLUS: case SDLK_UP: return Shortcut::ResistanceUp;
    case SDLK_MINUS: case SDLK_KP_MINUS: case SDLK_DOWN: return Shortcut::ResistanceDown;
    case SDLK_v: return Shortcut::ViewToggle;
    case SDLK_s: return Shortcut::Mute;
    default: return std::nullopt;
    }
}

std::optional<ShortcutCall> callFor(Shortcut s) {
    switch (s) {
    case Shortcut::ExitQuestion: return ShortcutCall{"MainCanvas", "showExitGame"};
    case Shortcut::MusicPanel: return ShortcutCall{"MusicManager", "onArrowClick"};
    case Shortcut::NextSong: return ShortcutCall{"MusicManager", "nextSong"};
    case Shortcut::PreviousSong: return ShortcutCall{"MusicManager", "preSong"};
    case Shortcut::ViewToggle: return ShortcutCall{"MainCanvas", "changeAngle"};
    case Shortcut::Mute: return ShortcutCall{"MainCanvas", "bgMusicMute"};
    default: return std::nullopt;
    }
}

engine::Widget* InputMap::resistanceButton(bool up) const {
    auto* mm = audio::MusicManager::Instance;
    if (!mm || !mm->dragCtrlPanel || !mm->dragCtrlPanel->activeInHierarchy()) return nullptr;
    engine::Object* o = mm->dragCtrlPanel->findChild(up ? "plus" : "minus");
    return o && o->activeInHierarchy() ? o->get<engine::Widget>() : nullptr;
}

void InputMap::key(Shortcut s, bool down, bool repeat) {
    engine::World& w = rt_.world();
    if (s == Shortcut::ResistanceUp || s == Shortcut::ResistanceDown) {
        // Held like the on-screen button: press on key down, release on key up.
        bool up = s == Shortcut::ResistanceUp;
        if (down && !repeat && !held_) {
            held_ = resistanceButton(up);
            heldUp_ = up;
            if (held_) w.guarded("resistance key", [&] { held_->onPointer(engine::PointerKind::Press); });
        } else if (!down && held_ && heldUp_ == up) {
            engine::Widget* b = resistanceButton(up);
            if (b == held_) w.guarded("resistance key", [&] { b->onPointer(engine::PointerKind::Release); });
            held_ = nullptr;
        }
        w.flush();
        return;
    }
    if (!down || repeat) return;
    auto call = callFor(s);
    if (!call) return;
    std::string_view target = call->target;
    // The free ride's screen takes the same controls as the track race's.
    if (target == "MainCanvas" && !w.instanceOf(target) && w.instanceOf("FreeMotionUICtrl")) target = "FreeMotionUICtrl";
    if (!w.instanceOf(target)) return;   // the scene has no such control (yet)
    std::string_view op = call->operation;
    // Esc answers an open exit question with "keep riding".
    if (s == Shortcut::ExitQuestion)
        if (engine::Object* toast = w.findByName("exitGameToast"); toast && toast->activeInHierarchy()) op = "hideExitGame";
    if (auto err = rt_.call(target, op, "")) w.log().error("shortcut: " + *err);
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
