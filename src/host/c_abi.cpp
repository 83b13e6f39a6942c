// The C ABI over one Runtime.
#include "ride/ride_module.h"

#include "engine/audio/music_player.hpp"
#include "engine/ui/screen_size.hpp"
#include "engine/world/world.hpp"
#include "host/embedded_module.hpp"
#include "host/runtime.hpp"
#include "host/view/view_input.hpp"
#include "host/view/view_renderer.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#define RIDE_STRINGIFY2(x) #x
#define RIDE_STRINGIFY(x) RIDE_STRINGIFY2(x)

namespace {

// A module's state; the handle a host holds only points at it (see ride_module below).
struct ModuleState {
    std::unique_ptr<host::Runtime> owned;   // null when the runtime is someone else's (embedRuntime)
    host::Runtime* rt = nullptr;
    ride_host_callback cb = nullptr;
    void* user = nullptr;
    std::atomic<bool> stop{false};

    // Module work in progress (a call, a step, a frame of ride_run). A host call made from inside
    // the callback waits here until that work is done, so the module never sees a call in the
    // middle of its own operation (the answer to "backToApp" would find the return unfinished).
    int depth = 0;
    struct Call { std::string object, operation, text; };
    std::deque<Call> pending;
    double frameCarry = 0;   // frames owed by ride_step calls shorter than a frame

    std::string lastError;
    std::unique_ptr<host::ViewRenderer> renderer;
    std::unique_ptr<host::ViewInput> input;
    host::ViewPixels view;          // its size and safe-area insets, in view pixels
    float density = 1;
    bool viewSet = false;           // the host named a size (else the first framebuffer's)
    ride_text_input_callback textCb = nullptr;
    void* textUser = nullptr;
    bool paused = false;
    std::vector<engine::ObjectId> pausedPlayers;   // the music players the pause stopped
};

} // namespace

// The handle a host holds. A destroyed module's handle stays, pointing at nothing, and is never
// given out again: a call on it, a second ride_destroy or an old handle used while a new module
// exists find no state and do nothing, where a freed pointer would crash the host. Handles live in
// one list for the process's life (one pointer per module ever made).
struct ride_module {
    ModuleState* live = nullptr;
};

namespace {

std::atomic<bool> g_moduleExists{false};   // the session records allow one module per process
thread_local std::string t_createError;    // why the last ride_create on this thread failed
// The settings of the first header that carried its size.
constexpr std::size_t kFirstSettingsSize = offsetof(ride_settings, fps) + sizeof(int);
constexpr std::size_t kFirstRendererSettingsSize = offsetof(ride_renderer_settings, font_file) + sizeof(const char*);

constexpr std::size_t kMaxPendingCalls = 1024;
constexpr double kMaxStepSeconds = 21600;   // one ride_step runs six hours of frames at most
constexpr int kMaxViewSide = 16384;
constexpr int kMaxFps = 1000;               // as the command line's --fps         // no GL framebuffer is larger

void deliverPending(ModuleState* m);
void lookAfterView(ModuleState* m);

// Marks module work; the outermost one delivers the calls queued meanwhile.
class Busy {
public:
    explicit Busy(ModuleState* m) : m_(m) { ++m_->depth; }
    ~Busy() {
        if (--m_->depth == 0) deliverPending(m_);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
private:
    ModuleState* m_;
};

int deliver(ModuleState* m, const std::string& object, const std::string& operation, const std::string& text) {
    Busy busy(m);
    return m->rt->call(object, operation, text) ? -1 : 0;
}

void deliverPending(ModuleState* m) {
    while (!m->pending.empty() && m->depth == 0) {
        ModuleState::Call c = std::move(m->pending.front());
        m->pending.pop_front();
        if (deliver(m, c.object, c.operation, c.text) != 0)
            m->rt->world().log().error("host call " + c.object + "." + c.operation + " from inside the host callback: no such object or operation");
    }
}

void frame(ModuleState* m) {
    Busy busy(m);
    m->rt->frame(m->rt->frameTicks());
    lookAfterView(m);
}

int fail(ModuleState* m, int code, std::string why) {
    m->lastError = std::move(why);
    return code;
}

int ok(ModuleState* m) {
    m->lastError.clear();
    return RIDE_OK;
}

// Calls that change the module wait for no one: from inside the host callback they would see
// the module in the middle of its own work.
bool insideCallback(ModuleState* m, const char* what) {
    if (m->depth == 0) return false;
    m->lastError = std::string(what) + ": called from inside the module's own work (the host callback)";
    return true;
}

// The world lays its screens out on the view as it is now.
void layOut(ModuleState* m) {
    m->rt->world().service<engine::ScreenSize>() = m->view.screen();
}

host::ViewInput& input(ModuleState* m) {
    if (!m->input) {
        m->input = std::make_unique<host::ViewInput>(*m->rt);
        m->input->onTextInput = [m](bool active, int x, int y, int w, int h) {
            if (m->textCb) m->textCb(active ? 1 : 0, x, y, w, h, m->textUser);
        };
    }
    return *m->input;
}

void lookAfterView(ModuleState* m) {
    if (m->input) m->input->check(m->view);
}

template <class F> void eachMusicPlayer(engine::Object& o, F&& f) {
    if (o.gone()) return;
    if (auto* p = o.get<engine::MusicPlayer>()) f(*p);
    for (std::size_t i = 0; i < o.childCount(); ++i) eachMusicPlayer(*o.child(i), f);
}

// The data folder holds the records the web service has not taken yet and the ride in progress:
// a module that cannot write there would lose rides while it looked fine.
bool writableFolder(const std::string& dir, std::string& why) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        why = "the data folder " + dir + " cannot be made: " + ec.message();
        return false;
    }
    const std::filesystem::path probe = std::filesystem::path(dir) / (".write-check-" + std::to_string(::getpid()));
    if (!std::ofstream(probe)) {
        why = "the data folder " + dir + " cannot be written to";
        return false;
    }
    std::filesystem::remove(probe, ec);
    return true;
}

// Every handle ever given out, dead ones included; a deque keeps their addresses.
std::deque<ride_module>& handles() {
    static std::deque<ride_module> all;
    return all;
}

ride_module* makeModule(std::unique_ptr<host::Runtime> owned, host::Runtime& rt) {
    auto* m = new ModuleState;
    m->owned = std::move(owned);
    m->rt = &rt;
    // One module exists at a time, so only its creator's thread appends here.
    return &handles().emplace_back(ride_module{m});
}

ModuleState* live(const ride_module* h) { return h ? h->live : nullptr; }

} // namespace

ride_module* host::embedRuntime(Runtime& rt) {
    bool expected = false;
    if (!g_moduleExists.compare_exchange_strong(expected, true)) return nullptr;
    ride_module* h = makeModule(nullptr, rt);
    layOut(h->live);
    return h;
}

extern "C" {

const char* ride_version(void) {
    return RIDE_STRINGIFY(RIDE_MODULE_VERSION_MAJOR) "." RIDE_STRINGIFY(RIDE_MODULE_VERSION_MINOR) "." RIDE_STRINGIFY(
        RIDE_MODULE_VERSION_PATCH);
}

const char* ride_create_error(void) { return t_createError.c_str(); }

ride_module* ride_create(const ride_settings* s) {
    // Only the fields the host's header had: a shorter struct from an older host leaves the
    // later ones at their defaults, a longer one from a newer host keeps its extra ones to
    // itself, and a struct without its size was never initialised.
    ride_settings in{};
    if (s) {
        if (s->size < kFirstSettingsSize) {
            t_createError = "the settings were not filled by ride_settings_init (their size is " + std::to_string(s->size) + ")";
            return nullptr;
        }
        std::memcpy(&in, s, std::min(s->size, sizeof in));
        s = &in;
    }
    bool expected = false;
    if (!g_moduleExists.compare_exchange_strong(expected, true)) {
        t_createError = "a module exists already in this process (one at a time: ride_destroy it first)";
        return nullptr;
    }
    host::Settings set;
    host::applyEnvironment(set);
    if (s) {
        if (s->web_base_url) set.deployment.webBaseUrl = s->web_base_url;
        if (s->room_server_url) set.deployment.roomServerUrl = s->room_server_url;
        if (s->web_credential) set.deployment.webCredential = s->web_credential;
        if (s->data_dir) set.dataDir = s->data_dir;
        if (s->default_avatar) set.deployment.defaultAvatar = s->default_avatar;
        set.seed = s->seed;
        // As the command line bounds it: 2e9 frames a second would make a second of riding take minutes.
        if (s->fps < 0 || s->fps > kMaxFps) {
            t_createError = "fps " + std::to_string(s->fps) + " is not 1 to " + std::to_string(kMaxFps) + " (0: 60)";
            g_moduleExists = false;
            return nullptr;
        }
        if (s->fps > 0) set.fps = s->fps;
    }
    std::unique_ptr<host::Runtime> rt;
    try {
        rt = std::make_unique<host::Runtime>(set);
    } catch (const std::exception& e) {
        g_moduleExists = false;
        t_createError = std::string("the module cannot start: ") + e.what();
        return nullptr;
    } catch (...) {
        g_moduleExists = false;
        t_createError = "the module cannot start";
        return nullptr;
    }
    if (std::string why; !writableFolder(rt->settings().dataDir, why)) {
        rt.reset();
        g_moduleExists = false;
        t_createError = why;
        return nullptr;
    }
    host::Runtime& r = *rt;
    ride_module* h = makeModule(std::move(rt), r);
    ModuleState* m = h->live;
    m->rt->onHostText = [m](std::string_view t) {
        if (m->cb) m->cb(std::string(t).c_str(), m->user);
    };
    layOut(m);
    m->rt->world().flush();
    t_createError.clear();
    return h;
}

void ride_set_host_callback(ride_module* h, ride_host_callback cb, void* user) {
    ModuleState* m = live(h);
    if (!m) return;
    m->cb = cb;
    m->user = user;
}

int ride_call(ride_module* h, const char* object, const char* operation, const char* text) {
    ModuleState* m = live(h);
    if (!m || !object || !operation) return -1;
    if (m->depth > 0) {
        if (m->pending.size() >= kMaxPendingCalls) return -1;
        m->pending.push_back({object, operation, text ? text : ""});
        return 0;
    }
    return deliver(m, object, operation, text ? text : "");
}

void ride_step(ride_module* h, double seconds) {
    ModuleState* m = live(h);
    // Frames never run inside a frame: a step asked for from inside the callback is ignored.
    if (!m || m->depth > 0 || !(seconds > 0) || !std::isfinite(seconds)) return;
    seconds = std::min(seconds, kMaxStepSeconds);
    // Whole frames only; what is left over counts towards the next call, so a host stepping
    // 1/200 s at a time still gets its time.
    m->frameCarry += seconds * m->rt->settings().fps;
    const double whole = std::floor(m->frameCarry + 1e-9);
    m->frameCarry = std::max(0.0, m->frameCarry - whole);
    const long frames = long(whole);
    for (long i = 0; i < frames; ++i) frame(m);
}

void ride_run(ride_module* h) {
    ModuleState* m = live(h);
    if (!m) return;
    using clock = std::chrono::steady_clock;
    if (m->depth > 0) return;
    auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / m->rt->settings().fps));
    auto next = clock::now();
    // A stop asked for before the run is kept: the run it meant ends at once.
    while (!m->stop) {
        next += period;
        std::this_thread::sleep_until(next);
        frame(m);
    }
    m->stop = false;
}

void ride_stop(ride_module* h) {
    ModuleState* m = live(h);
    if (m) m->stop = true;
}

double ride_time(const ride_module* h) {
    const ModuleState* m = live(h);
    return m ? m->rt->world().time() : 0;
}

void ride_destroy(ride_module* h) {
    ModuleState* m = live(h);
    if (!m) return;
    // From inside the host callback the module's own work would go on in freed memory.
    if (m->depth > 0) {
        m->lastError = "ride_destroy: called from inside the module's own work (the host callback); nothing was destroyed";
        m->rt->world().log().error(m->lastError);
        return;
    }
    // The renderer first, while the runtime it reads and the host's context are still there;
    // forgotten instead with no context current or one of the other API (its names are the host's).
    std::string why;
    if (m->renderer && m->renderer->contextFits("ride_destroy", true, why) != RIDE_OK) {
        m->rt->world().log().error(why + ": the renderer's objects are left to their context");
        m->renderer->abandon();
    }
    m->renderer.reset();
    m->input.reset();
    delete m;
    h->live = nullptr;
    g_moduleExists = false;
}

const char* ride_last_error(const ride_module* h) {
    if (!h) return "no module";
    const ModuleState* m = live(h);
    return m ? m->lastError.c_str() : "this module was destroyed";
}

int ride_renderer_create(ride_module* h, const ride_renderer_settings* s) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_renderer_create")) return RIDE_ERROR_ORDER;
    if (!s) return fail(m, RIDE_ERROR_ARGUMENT, "ride_renderer_create: no settings");
    if (s->size < kFirstRendererSettingsSize)
        return fail(m, RIDE_ERROR_ARGUMENT, "ride_renderer_create: the settings were not filled by ride_renderer_settings_init");
    if (m->renderer)
        return fail(m, RIDE_ERROR_ORDER, "ride_renderer_create: the module has a renderer already (release it first)");
    ride_renderer_settings in{};
    std::memcpy(&in, s, std::min(s->size, sizeof in));
    std::string why;
    const int rc = host::ViewRenderer::create(in, m->density, m->renderer, why);
    if (rc != RIDE_OK) {
        m->rt->world().log().error("renderer: " + why);
        return fail(m, rc, why);
    }
    return ok(m);
}

int ride_renderer_draw(ride_module* h, unsigned int framebuffer, int width, int height, int flip_y) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_renderer_draw")) return RIDE_ERROR_ORDER;
    if (!m->renderer) return fail(m, RIDE_ERROR_ORDER, "ride_renderer_draw: there is no renderer (ride_renderer_create first)");
    if (width <= 0 || height <= 0 || width > kMaxViewSide || height > kMaxViewSide)
        return fail(m, RIDE_ERROR_ARGUMENT, "ride_renderer_draw: a framebuffer of " + std::to_string(width) + " x " +
                                                std::to_string(height) + " pixels");
    host::ViewPixels drawn = m->view;
    if (width != m->view.windowW || height != m->view.windowH) {
        const double kx = double(width) / m->view.windowW, ky = double(height) / m->view.windowH;
        if (m->viewSet && std::abs(kx - ky) <= 0.01 * std::max(kx, ky)) {
            // The view's shape at another resolution: the view, scaled; pointers keep its pixels.
            auto scaled = [](int px, double k) { return int(std::lround(px * k)); };
            drawn = {width, height, scaled(m->view.insetLeft, kx), scaled(m->view.insetTop, ky),
                     scaled(m->view.insetRight, kx), scaled(m->view.insetBottom, ky)};
        } else {
            // Another shape, or a host that never named a size: the framebuffer is the view now,
            // and the screen is laid out for it.
            m->view.windowW = width;
            m->view.windowH = height;
            layOut(m);
            drawn = m->view;
        }
    }
    lookAfterView(m);
    std::string why;
    const int rc = m->renderer->draw(m->rt->world(), framebuffer, drawn, flip_y != 0, why);
    return rc == RIDE_OK ? ok(m) : fail(m, rc, why);
}

int ride_renderer_release(ride_module* h) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_renderer_release")) return RIDE_ERROR_ORDER;
    if (!m->renderer) return fail(m, RIDE_ERROR_ORDER, "ride_renderer_release: there is no renderer to release");
    // Deleting its names in a context of the other API would delete the host's objects there.
    std::string why;
    if (int rc = m->renderer->contextFits("ride_renderer_release", false, why); rc != RIDE_OK)
        return fail(m, rc, why + " (make it current, or ride_renderer_abandon if it is lost)");
    m->renderer.reset();
    return ok(m);
}

int ride_renderer_abandon(ride_module* h) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_renderer_abandon")) return RIDE_ERROR_ORDER;
    if (!m->renderer) return fail(m, RIDE_ERROR_ORDER, "ride_renderer_abandon: there is no renderer to abandon");
    m->renderer->abandon();
    m->renderer.reset();
    return ok(m);
}

int ride_view_set_size(ride_module* h, int width, int height, float pixel_density) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_view_set_size")) return RIDE_ERROR_ORDER;
    if (width <= 0 || height <= 0 || width > kMaxViewSide || height > kMaxViewSide)
        return fail(m, RIDE_ERROR_ARGUMENT, "ride_view_set_size: a view of " + std::to_string(width) + " x " +
                                                std::to_string(height) + " pixels");
    if (!std::isfinite(pixel_density) || pixel_density < 0.25f || pixel_density > 16)
        return fail(m, RIDE_ERROR_ARGUMENT, "ride_view_set_size: a pixel density of " + std::to_string(pixel_density));
    m->view.windowW = width;
    m->view.windowH = height;
    m->density = pixel_density;
    m->viewSet = true;
    if (m->renderer) m->renderer->setDensity(pixel_density);
    layOut(m);
    m->rt->world().flush();
    return ok(m);
}

int ride_view_set_safe_area(ride_module* h, int left, int top, int right, int bottom) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_view_set_safe_area")) return RIDE_ERROR_ORDER;
    if (left < 0 || top < 0 || right < 0 || bottom < 0 || left > kMaxViewSide || top > kMaxViewSide ||
        right > kMaxViewSide || bottom > kMaxViewSide)
        return fail(m, RIDE_ERROR_ARGUMENT, "ride_view_set_safe_area: insets must be 0 or more pixels");
    m->view.insetLeft = left;
    m->view.insetTop = top;
    m->view.insetRight = right;
    m->view.insetBottom = bottom;
    layOut(m);
    m->rt->world().flush();
    return ok(m);
}

int ride_pointer(ride_module* h, long long id, int phase, float x, float y) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_pointer")) return RIDE_ERROR_ORDER;
    Busy busy(m);
    std::string why;
    const int rc = input(m).pointer(id, phase, x, y, m->view, why);
    return rc == RIDE_OK ? ok(m) : fail(m, rc, why);
}

int ride_key(ride_module* h, int key, int down, int repeat) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_key")) return RIDE_ERROR_ORDER;
    Busy busy(m);
    std::string why;
    const int rc = input(m).key(key, down != 0, repeat != 0, m->view, why);
    return rc == RIDE_OK ? ok(m) : fail(m, rc, why);
}

int ride_text(ride_module* h, const char* utf8) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_text")) return RIDE_ERROR_ORDER;
    if (!utf8) return fail(m, RIDE_ERROR_ARGUMENT, "ride_text: no text");
    Busy busy(m);
    std::string why;
    const int rc = input(m).text(utf8, why);
    return rc == RIDE_OK ? ok(m) : fail(m, rc, why);
}

void ride_set_text_input_callback(ride_module* h, ride_text_input_callback cb, void* user) {
    ModuleState* m = live(h);
    if (!m) return;
    m->textCb = cb;
    m->textUser = user;
    input(m);
}

int ride_pause(ride_module* h) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_pause")) return RIDE_ERROR_ORDER;
    if (m->paused) return ok(m);
    Busy busy(m);
    m->paused = true;
    // Touches in progress are the system's now; nothing is left held.
    input(m).cancelAll();
    engine::World& w = m->rt->world();
    m->pausedPlayers.clear();
    for (std::size_t i = 0; i < w.rootCount(); ++i)
        eachMusicPlayer(*w.root(i), [&](engine::MusicPlayer& p) {
            if (!p.isPlaying()) return;
            m->pausedPlayers.push_back(p.object().id());
            w.guarded("pause", [&] { p.pause(); });
        });
    w.log().log("module paused: the app is in the background");
    return ok(m);
}

int ride_resume(ride_module* h) {
    ModuleState* m = live(h);
    if (!m) return RIDE_ERROR_ARGUMENT;
    if (insideCallback(m, "ride_resume")) return RIDE_ERROR_ORDER;
    if (!m->paused) return ok(m);
    Busy busy(m);
    m->paused = false;
    engine::World& w = m->rt->world();
    // Only what the pause stopped: music the user paused stays paused.
    for (engine::ObjectId id : m->pausedPlayers) {
        engine::Object* o = w.byId(id);
        auto* p = o && !o->gone() ? o->get<engine::MusicPlayer>() : nullptr;
        if (p && !p->isPlaying()) w.guarded("resume", [&] { p->play(); });
    }
    m->pausedPlayers.clear();
    w.log().log("module resumed");
    return ok(m);
}

}
