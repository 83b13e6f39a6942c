#include "app/window/window_host.hpp"

#include "app/window/gl_context.hpp"
#include "app/window/sdl_audio.hpp"
#include "app/window/sdl_keys.hpp"
#include "engine/audio/music_player.hpp"
#include "engine/ui/widgets.hpp"
#include "host/embedded_module.hpp"
#include "host/runtime.hpp"
#include "render/screen_mapping.hpp"
#include "render/screenshot.hpp"
#include "ride/ride_module.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// The mouse is one more pointer; fingers take ids of their own above it.
constexpr long long kMousePointer = 0;

// The window is a host of the module's C ABI like any embedding app: SDL owns the window and the
// GL context, the module draws into it through ride_renderer_draw and takes SDL's events as
// pointers, keys and text. Only the frames are the runtime's own (its stdio or simulated host
// steps them).
class SdlWindowHost : public WindowHost {
public:
    SdlWindowHost(host::Runtime& rt, const WindowOptions& o) : rt_(rt), opts_(o) {}

    ~SdlWindowHost() override {
        rt_.afterFrame = nullptr;
        rt_.screenshot = nullptr;
        rt_.pressKey = nullptr;
        rt_.click = nullptr;
        // The music players must not keep a device that closes with the window.
        rt_.world().service<engine::AudioRoute>().device = nullptr;
        if (module_) {
            // With the context still current: it goes with the window, after this.
            if (ride_renderer_release(module_) != RIDE_OK && *ride_last_error(module_))
                std::cerr << "ride: " << ride_last_error(module_) << "\n";
            ride_destroy(module_);
        }
    }

    bool open(std::string& error) {
        if (!ctx_.open("ride", opts_.width, opts_.height, opts_.visible, opts_.fullscreen, error)) return false;
        module_ = host::embedRuntime(rt_);
        if (!module_) {
            error = "the module is embedded elsewhere in this process already";
            return false;
        }
        syncView();
        ride_set_text_input_callback(module_, &SdlWindowHost::textInput, this);
        ride_renderer_settings rs;
        ride_renderer_settings_init(&rs);
        rs.api = RIDE_GL_CORE_3_3;
        rs.get_proc_address = &GlContext::lookup;
        rs.render_scale = opts_.renderScale;
        if (ride_renderer_create(module_, &rs) != RIDE_OK) {
            error = ride_last_error(module_);
            return false;
        }
        auto out = std::make_shared<SdlAudioOutput>();
        std::string audioError;
        if (out->open(audioError)) {
            audio_ = out;
            rt_.world().service<engine::AudioRoute>().device = out;
        } else {
            std::cerr << "ride: " << audioError << "; the music stays silent\n";
        }
        shotPending_ = !opts_.screenshotFile.empty();
        rt_.afterFrame = [this] { afterFrame(); };
        rt_.screenshot = [this](const std::string& file, std::string& why) { return shoot(file, why); };
        rt_.pressKey = [this](const std::string& key, std::string& why) { return pressKey(key, why); };
        rt_.click = [this](const std::string& object, std::string& why) { return click(object, why); };
        return true;
    }

private:
    static void textInput(int active, int x, int y, int w, int h, void* user) {
        auto* self = static_cast<SdlWindowHost*>(user);
        if (active) {
            // The field's place, in window units, for the input method's window.
            const float k = self->pixelsPerUnit();
            SDL_Rect r{int(float(x) / k), int(float(y) / k), int(float(w) / k), int(float(h) / k)};
            SDL_SetTextInputRect(&r);
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }

    bool shoot(const std::string& file, std::string& error) {
        int dw = 0, dh = 0;
        if (!draw(dw, dh, error)) return false;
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
        engine::Object* o = w.find(name);
        if (!o) o = w.findByName(name);
        if (!o || o->gone()) {
            error = "there is no object named '" + name.substr(0, 80) + "'";
            return false;
        }
        if (!o->activeInHierarchy()) {
            error = "'" + name.substr(0, 80) + "' is not shown";
            return false;
        }
        syncView();
        int ww = 0, wh = 0;
        ctx_.windowSize(ww, wh);
        const engine::Rect r = engine::layoutRect(*o);
        float x = 0, y = 0;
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
        bool shotNow = shotPending_ && w.time() + 1e-9 >= opts_.screenshotAt;
        auto now = Clock::now();
        if (!shotNow && !opts_.drawEveryFrame && now - lastDraw_ < std::chrono::milliseconds(13)) return;
        lastDraw_ = now;
        int dw = 0, dh = 0;
        std::string error;
        if (!draw(dw, dh, error)) {
            if (!warnedDraw_) std::cerr << "ride: cannot draw: " << error << "\n";
            warnedDraw_ = true;
            return;
        }
        if (shotNow) {
            shotPending_ = false;
            if (render::writePng(opts_.screenshotFile, dw, dh, render::readBackBuffer(ctx_.gl(), dw, dh), error))
                std::cerr << "ride: screenshot at " << w.time() << " s written to " << opts_.screenshotFile << "\n";
            else
                std::cerr << "ride: screenshot failed: " << error << "\n";
        }
        ctx_.swap();
    }

    // Draws the module over the whole drawable, whose size it reports.
    bool draw(int& dw, int& dh, std::string& error) {
        syncView();
        ctx_.drawableSize(dw, dh);
        if (ride_renderer_draw(module_, 0, dw, dh, 0) == RIDE_OK) return true;
        error = ride_last_error(module_);
        return false;
    }

    // Drawable pixels per window unit (mouse events come in window units).
    float pixelsPerUnit() const {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        ctx_.windowSize(ww, wh);
        ctx_.drawableSize(dw, dh);
        return ww > 0 && dw > 0 ? float(dw) / float(ww) : 1.f;
    }

    // The view is the drawable, in its pixels; a HiDPI window's density is its ratio to the window.
    void syncView() {
        int dw = 0, dh = 0;
        ctx_.drawableSize(dw, dh);
        if (dw == viewW_ && dh == viewH_) return;
        if (ride_view_set_size(module_, std::max(dw, 1), std::max(dh, 1), std::max(1.f, pixelsPerUnit())) == RIDE_OK) {
            viewW_ = dw;
            viewH_ = dh;
        }
    }

    // Full screen and back. The window is also moved onto the display's bounds on the way in and
    // given its own size and place back on the way out: without a window manager (a kiosk's
    // display) nobody else would, and SDL would report a size the window does not have.
    void toggleFullscreen() {
        SDL_Window* win = SDL_GetWindowFromID(ctx_.windowId());
        const bool on = !ctx_.fullscreen();
        SDL_Rect display{};
        const bool bounds = win && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(win)), &display) == 0;
        if (on && win) {
            SDL_GetWindowPosition(win, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(win, &windowed_.w, &windowed_.h);
            if (bounds) {
                SDL_SetWindowPosition(win, display.x, display.y);
                SDL_SetWindowSize(win, display.w, display.h);
            }
        }
        std::string error;
        if (!ctx_.setFullscreen(on, error)) std::cerr << "ride: cannot switch full screen (" << error << ")\n";
        if (!on && win) {
            // Opened full screen, the window has had no size of its own: two thirds of the display.
            if (windowed_.w <= 0 && bounds)
                windowed_ = {display.x + display.w / 6, display.y + display.h / 6, display.w * 2 / 3, display.h * 2 / 3};
            if (windowed_.w > 0) {
                SDL_SetWindowSize(win, windowed_.w, windowed_.h);
                SDL_SetWindowPosition(win, windowed_.x, windowed_.y);
            }
        }
        syncView();
    }

    void pointer(long long id, int phase, float x, float y) {
        if (ride_pointer(module_, id, phase, x, y) != RIDE_OK) rt_.world().log().error(std::string("window: ") + ride_last_error(module_));
    }

    // One SDL event as the module's input.
    void forward(const SDL_Event& e) {
        const float k = pixelsPerUnit();
        int dw = 0, dh = 0;
        ctx_.drawableSize(dw, dh);
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches come as fingers below; SDL's mouse made of them would be a second pointer.
            if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return;
            if (e.type == SDL_MOUSEBUTTONUP && !mouseDown_) return;
            mouseDown_ = e.type == SDL_MOUSEBUTTONDOWN;
            pointer(kMousePointer, mouseDown_ ? RIDE_POINTER_DOWN : RIDE_POINTER_UP, float(e.button.x) * k, float(e.button.y) * k);
            break;
        case SDL_MOUSEMOTION:
            if (!mouseDown_ || e.motion.which == SDL_TOUCH_MOUSEID) return;
            pointer(kMousePointer, RIDE_POINTER_MOVE, float(e.motion.x) * k, float(e.motion.y) * k);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const int phase = e.type == SDL_FINGERDOWN ? RIDE_POINTER_DOWN : e.type == SDL_FINGERUP ? RIDE_POINTER_UP : RIDE_POINTER_MOVE;
            pointer(kMousePointer + 1 + (e.tfinger.fingerId & 0xffffffff), phase, e.tfinger.x * float(dw), e.tfinger.y * float(dh));
            break;
        }
        case SDL_WINDOWEVENT:
            // Leaving the window while holding counts as leaving the held button.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE && mouseDown_) pointer(kMousePointer, RIDE_POINTER_MOVE, -1e6f, -1e6f);
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) ride_pause(module_);
            if (e.window.event == SDL_WINDOWEVENT_RESTORED) ride_resume(module_);
            break;
        case SDL_APP_WILLENTERBACKGROUND: ride_pause(module_); break;
        case SDL_APP_DIDENTERFOREGROUND: ride_resume(module_); break;
        case SDL_TEXTINPUT:
            // Only while a field has the keyboard; the module says when that is.
            ride_text(module_, e.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (const int key = rideKeyOf(e.key.keysym.sym))
                ride_key(module_, key, e.type == SDL_KEYDOWN, e.key.repeat != 0);
            break;
        default: break;
        }
    }

    void pumpEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
                rt_.quitRequested = true;
                continue;
            }
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                toggleFullscreen();
                continue;
            }
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) syncView();
            forward(e);
        }
    }

    host::Runtime& rt_;
    WindowOptions opts_;
    GlContext ctx_;
    ride_module* module_ = nullptr;
    std::shared_ptr<SdlAudioOutput> audio_;
    bool shotPending_ = false;
    bool mouseDown_ = false;
    bool warnedDraw_ = false;
    int viewW_ = 0, viewH_ = 0;
    Clock::time_point lastDraw_{};
    SDL_Rect windowed_{};   // the window's own place and size, kept while it is full screen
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
