/*
 * Runs an SDL window from the runtime's afterFrame hook: each call drains the event queue into the
 * input map, tops up the music and then draws, unless the last draw was too recent. Scripted keys
 * and clicks are only pushed onto SDL's queue, so they take effect at a later pumpEvents(), while
 * the screenshot hook draws at once. Layout follows the drawable's size in pixels, whereas mouse
 * positions are mapped from window units, so both have to be renewed when the window changes size.
 */
#include "app/window/window_host.hpp"

#include "diag/logout.hpp"
#include "engine/audio/music_player.hpp"
#include "engine/ui/pointer_input.hpp"
#include "engine/ui/screen_size.hpp"
#include "host/runtime.hpp"
#include "render/gl_context.hpp"
#include "app/window/input_map.hpp"
#include "render/renderer.hpp"
#include "render/screenshot.hpp"
#include "app/window/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the runtime by reference and writes to it in the destructor, so the runtime must outlive
// this object.
class SdlWindowHost : public WindowHost {
public:
    SdlWindowHost(host::Runtime& rt, const WindowOptions& o)
        : rt_(rt), opts_(o), input_(rt, rt.world().service<engine::PointerInput>()) {}

    ~SdlWindowHost() override {
        // These hooks capture `this`; a call after destruction would reach a dead object.
        rt_.afterFrame = nullptr;
        rt_.screenshot = nullptr;
        rt_.pressKey = nullptr;
        rt_.click = nullptr;
        // The music players must not keep a device that closes with the window.
        rt_.world().service<engine::AudioRoute>().device = nullptr;
    }

    bool open(std::string& error) {
        if (!ctx_.open("ride", opts_.width, opts_.height, opts_.visible, opts_.fullscreen, error)) return false;
        syncScreen();
        // The renderer takes its GL functions from the context, so the context has to be open
        // first.
        renderer_ = std::make_unique<render::Renderer>(ctx_.gl());
        if (!renderer_->init(RIDE_FONT_FILE, error)) return false;
        renderer_->setRenderScale(opts_.renderScale > 0 ? opts_.renderScale : render::defaultRenderScale(ctx_.rendererName()));
        auto out = std::make_shared<SdlAudioOutput>();
        std::string audioError;
        // Sound is optional: on failure audio_ stays empty, afterFrame() skips the pump and the
        // window opens all the same.
        if (out->open(audioError)) {
            audio_ = out;
            rt_.world().service<engine::AudioRoute>().device = out;
        } else {
            std::cerr << "ride: " << audioError << "; the music stays silent\n";
        }
        shotPending_ = !opts_.screenshotFile.empty();
        // Hooked last, so a failed open() leaves no hook behind.
        rt_.afterFrame = [this] { afterFrame(); };
        rt_.screenshot = [this](const std::string& file, std::string& why) { return shoot(file, why); };
        rt_.pressKey = [this](const std::string& key, std::string& why) { return pressKey(key, why); };
        rt_.click = [this](const std::string& object, std::string& why) { return click(object, why); };
        return true;
    }

private:
    bool shoot(const std::string& file, std::string& error) {
        int dw = 0, dh = 0;
        draw(dw, dh);
        // The back buffer is read before the swap, because its contents are undefined afterwards.
        bool ok = render::writePng(file, dw, dh, render::readBackBuffer(ctx_.gl(), dw, dh), error);
        ctx_.swap();
        return ok;
    }

    // Through SDL's own queue, so the key reaches the module the way the keyboard's do.
    bool pressKey(const std::string& name, std::string& error) {
        const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
        if (key == SDLK_UNKNOWN) {
            error = "there is no key named '" + name.substr(0, 40) + "'";
            return false;
        }
        SDL_Event e{};
        e.key.windowID = ctx_.windowId();
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        if (!push(e, "key", error)) return false;
        // A character key also types its character while text input is on, after its press.
        if (key >= ' ' && key < 127 && SDL_IsTextInputActive()) {
            // SDL derives no text event from a pushed key, so the character is supplied here. The
            // range covers printable ASCII, 32 to 126, which fits in one byte of UTF-8.
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            t.text.windowID = ctx_.windowId();
            t.text.text[0] = char(key);
            if (!push(t, "key", error)) return false;
        }
        // SDL_PushEvent copies the event, so the same one can be changed and pushed again as the
        // release.
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        return push(e, "key", error);
    }

    // A left click at the middle of the object as it is laid out on the window now.
    bool click(const std::string& name, std::string& error) {
        engine::World& w = rt_.world();
        // A full path is tried first, then a bare object name.
        engine::Object* o = w.find(name);
        if (!o) o = w.findByName(name);
        if (!o || o->destroying()) {
            error = "there is no object named '" + name.substr(0, 80) + "'";
            return false;
        }
        if (!o->activeInHierarchy()) {
            error = "'" + name.substr(0, 80) + "' is not shown";
            return false;
        }
        // The window may have changed size since the last draw; the rectangle below must come from
        // the current layout.
        syncScreen();
        int ww = 0, wh = 0;
        ctx_.windowSize(ww, wh);
        const engine::Rect r = engine::layoutRect(*o);
        float x = 0, y = 0;
        // Mouse events carry window units, which can differ from drawable pixels on a high-density
        // display, so the mapping uses the window's size, as pumpEvents() does on the way back.
        render::ScreenMapping{ww, wh}.toWindow(r.x + r.w / 2, r.y + r.h / 2, x, y);
        SDL_Event e{};
        e.button.windowID = ctx_.windowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = int(x);
        e.button.y = int(y);
        for (const Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            e.type = type;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            if (!push(e, "click", error)) return false;
        }
        // True means that both events are queued, not that the object has reacted or was the
        // topmost one at that point.
        return true;
    }

    static bool push(SDL_Event& e, const char* what, std::string& error) {
        // SDL returns 0 when an event filter drops the event; that counts as success here, and
        // only a negative result is an error.
        if (SDL_PushEvent(&e) >= 0) return true;
        error = std::string("the ") + what + " could not be queued (" + SDL_GetError() + ")";
        return false;
    }

    void afterFrame() {
        pumpEvents();
        engine::World& w = rt_.world();
        if (audio_) audio_->pump();
        // The small margin absorbs rounding in the summed time: 2.9999999999 still counts as 3.
        // The default of -1 is met on the first frame.
        bool shotNow = shotPending_ && w.time() + 1e-9 >= opts_.screenshotAt;
        auto now = Clock::now();
        // Events and music are already handled, so skipping here only leaves out a picture. The 13
        // ms limit lies below the 16.7 ms of a 60 Hz frame, so frames at that pace are still
        // drawn. A due screenshot ignores the limit.
        if (!shotNow && !opts_.drawEveryFrame && now - lastDraw_ < std::chrono::milliseconds(13)) return;
        lastDraw_ = now;
        int dw = 0, dh = 0;
        draw(dw, dh);
        if (shotNow) {
            // Cleared before writing, so a failed write is reported once and not tried again every
            // frame.
            shotPending_ = false;
            std::string error;
            if (render::writePng(opts_.screenshotFile, dw, dh, render::readBackBuffer(ctx_.gl(), dw, dh), error))
                std::cerr << "ride: screenshot at " << w.time() << " s written to " << opts_.screenshotFile << "\n";
            else
                std::cerr << "ride: screenshot failed: " << error << "\n";
        }
        ctx_.swap();
    }

    // Draws the world over the whole drawable, whose size it reports.
    void draw(int& dw, int& dh) {
        engine::World& w = rt_.world();
        syncScreen();
        ctx_.drawableSize(dw, dh);
        // Module time since the last draw, not since the last frame: draws at 2.00 and 2.05 s give
        // 0.05 even if frames between them were skipped. The first draw gets 0.
        float dt = lastDrawTime_ < 0 ? 0.f : float(w.time() - lastDrawTime_);
        lastDrawTime_ = w.time();
        renderer_->draw(w, dw, dh, dt, w.service<engine::PointerInput>().pressed(), diag::Logout::mLines);
    }

    // The world lays its screens out on the window as it is now: resized, turned full screen.
    void syncScreen() {
        int dw = 0, dh = 0;
        ctx_.drawableSize(dw, dh);
        rt_.world().service<engine::ScreenSize>() = engine::ScreenSize::forWindow(dw, dh);
    }

    // Full screen and back. The window is also moved onto the display's bounds on the way in and
    // given its own size and place back on the way out: without a window manager (a kiosk's
    // display) nobody else would, and SDL would report a size the window does not have.
    void toggleFullscreen() {
        SDL_Window* win = SDL_GetWindowFromID(ctx_.windowId());
        const bool on = !ctx_.fullscreen();
        SDL_Rect display{};
        // SDL gives a negative index when it cannot tell the display; the first display is used
        // then.
        const bool bounds = win && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(win)), &display) == 0;
        if (on && win) {
            // Saved before the switch, since afterwards the window would report its full-screen
            // place and size.
            SDL_GetWindowPosition(win, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(win, &windowed_.w, &windowed_.h);
            if (bounds) {
                SDL_SetWindowPosition(win, display.x, display.y);
                SDL_SetWindowSize(win, display.w, display.h);
            }
        }
        std::string error;
        if (!ctx_.setFullscreen(on, error)) std::cerr << "ride: cannot switch full screen (" << error << ")\n";
        // Without a saved size, a 1920x1080 display at 0,0 gives 1280x720 at 320,180: a sixth free
        // on every side centres the window.
        if (!on && win) {
            // Opened full screen, the window has had no size of its own: two thirds of the display.
            if (windowed_.w <= 0 && bounds)
                windowed_ = {display.x + display.w / 6, display.y + display.h / 6, display.w * 2 / 3, display.h * 2 / 3};
            if (windowed_.w > 0) {
                SDL_SetWindowSize(win, windowed_.w, windowed_.h);
                SDL_SetWindowPosition(win, windowed_.x, windowed_.y);
            }
        }
        syncScreen();
    }

    void pumpEvents() {
        int ww = 0, wh = 0;
        ctx_.windowSize(ww, wh);
        render::ScreenMapping mapping{ww, wh};
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
                // Only a request: the loop goes on emptying the queue, and the window stays open
                // until its owner destroys it.
                rt_.quitRequested = true;
                continue;
            }
            // Taken before the input map, so F11 works even while an input field has the keyboard.
            // Repeats are excluded, or holding the key would flip the mode back and forth.
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                toggleFullscreen();
                continue;
            }
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // Events later in the same queue already refer to the new size, so the mapping is
                // rebuilt at once and not at the next frame.
                ctx_.windowSize(ww, wh);
                mapping = {ww, wh};
                syncScreen();
            }
            input_.handle(e, mapping);
        }
    }

    host::Runtime& rt_;
    WindowOptions opts_;
    render::GlContext ctx_;
    // Declared after ctx_ and so destroyed before it, while the GL context still exists.
    std::unique_ptr<render::Renderer> renderer_;
    InputMap input_;
    std::shared_ptr<SdlAudioOutput> audio_;
    bool shotPending_ = false;
    Clock::time_point lastDraw_{};
    SDL_Rect windowed_{};   // the window's own place and size, kept while it is full screen
    // Module time of the last draw, unlike lastDraw_, which is wall-clock time; below 0 means
    // nothing has been drawn.
    double lastDrawTime_ = -1;
};

} // namespace

// The caller must keep the result: destroying it unhooks the window from the runtime.
std::unique_ptr<WindowHost> attachWindow(host::Runtime& rt, const WindowOptions& opts) {
    auto host = std::make_unique<SdlWindowHost>(rt, opts);
    std::string error;
    if (!host->open(error)) {
        std::cerr << "ride: " << error << "; running headless\n";
        return nullptr;
    }
    return host;
}

} // namespace app
