/*
 * Turns SDL events into pointer actions and into named calls on the ride's controls. Mouse
 * positions are mapped to reference coordinates before they reach the pointer, while keys become
 * shortcuts that take one of two ways: resistance keys press and release the on-screen button
 * itself, and the others go through the runtime as a target and an operation. State kept between
 * events says whether the left button is down and which resistance button a key holds, so a
 * release has an effect only after its press.
 */
#include "app/input_map.hpp"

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

// The resistance shortcuts have no call and fall to the default, because they need a press and a
// release rather than one operation.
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

// Looked up afresh on each use, since the panel can be hidden or gone between key down and key up;
// null means there is nothing to press now.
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
        // One button is held at a time: with plus held, pressing minus does nothing, and letting
        // minus go does not end the plus. Auto-repeat is ignored so that a long hold stays a
        // single press.
        if (down && !repeat && !held_) {
            held_ = resistanceButton(up);
            heldUp_ = up;
            if (held_) w.guarded("resistance key", [&] { held_->onPointer(engine::PointerKind::Press); });
        } else if (!down && held_ && heldUp_ == up) {
            // The stored pointer is only compared here. The release goes to the freshly found
            // button, and if the panel has closed meanwhile it is dropped, yet the hold still ends
            // so the next key down works.
            engine::Widget* b = resistanceButton(up);
            if (b == held_) w.guarded("resistance key", [&] { b->onPointer(engine::PointerKind::Release); });
            held_ = nullptr;
        }
        w.flush();
        return;
    }
    // The remaining shortcuts act once, on key down; repeats would otherwise toggle the view or
    // skip songs for as long as the key is held.
    if (!down || repeat) return;
    auto call = callFor(s);
    if (!call || !w.instanceOf(call->target)) return;   // the scene has no such control (yet)
    std::string_view op = call->operation;
    // Esc answers an open exit question with "keep riding".
    if (s == Shortcut::ExitQuestion)
        if (engine::Object* toast = w.findByName("exitGameToast"); toast && toast->activeInHierarchy()) op = "hideExitGame";
    if (auto err = rt_.call(call->target, op, "")) w.log().error("shortcut: " + *err);
}

void InputMap::handle(const SDL_Event& e, const render::ScreenMapping& m) {
    float x = 0, y = 0;
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) return;
        m.toReference(float(e.button.x), float(e.button.y), x, y);
        mouseDown_ = true;
        pointer_.press(x, y);
        break;
    case SDL_MOUSEMOTION:
        // Motion matters only during a drag that began with a left press; plain hovering is not
        // passed on.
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
    // The far-off point moves the pointer off whatever it holds, but the button still counts as
    // down, so a later release is still delivered.
    case SDL_WINDOWEVENT:
        // Leaving the window while holding counts as leaving the held button.
        if (e.window.event == SDL_WINDOWEVENT_LEAVE && mouseDown_) pointer_.move(-1e6f, -1e6f);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (auto s = shortcutForKey(e.key.keysym.sym)) key(*s, e.type == SDL_KEYDOWN, e.key.repeat != 0);
        break;
    default:
        // Events not handled here skip the flush below.
        return;
    }
    rt_.world().flush();
}

} // namespace app
