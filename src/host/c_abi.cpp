// The C ABI over one Runtime.
#include "ride/ride_module.h"

#include "host/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <thread>

struct ride_module {
    std::unique_ptr<host::Runtime> rt;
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
};

namespace {

std::atomic<bool> g_moduleExists{false};   // the session records allow one module per process
// The settings of the first header that carried its size.
constexpr std::size_t kFirstSettingsSize = offsetof(ride_settings, fps) + sizeof(int);

constexpr std::size_t kMaxPendingCalls = 1024;
constexpr double kMaxStepSeconds = 21600;   // one ride_step runs six hours of frames at most

void deliverPending(ride_module* m);

// Marks module work; the outermost one delivers the calls queued meanwhile.
class Busy {
public:
    explicit Busy(ride_module* m) : m_(m) { ++m_->depth; }
    ~Busy() {
        if (--m_->depth == 0) deliverPending(m_);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
private:
    ride_module* m_;
};

int deliver(ride_module* m, const std::string& object, const std::string& operation, const std::string& text) {
    Busy busy(m);
    return m->rt->call(object, operation, text) ? -1 : 0;
}

void deliverPending(ride_module* m) {
    while (!m->pending.empty() && m->depth == 0) {
        ride_module::Call c = std::move(m->pending.front());
        m->pending.pop_front();
        if (deliver(m, c.object, c.operation, c.text) != 0)
            m->rt->world().log().error("host call " + c.object + "." + c.operation + " from inside the host callback: no such object or operation");
    }
}

void frame(ride_module* m) {
    Busy busy(m);
    m->rt->frame(m->rt->frameTicks());
}

} // namespace

extern "C" {

ride_module* ride_create(const ride_settings* s) {
    // Only the fields the host's header had: a shorter struct from an older host leaves the
    // later ones at their defaults, a longer one from a newer host keeps its extra ones to
    // itself, and a struct without its size was never initialised.
    ride_settings in{};
    if (s) {
        if (s->size < kFirstSettingsSize) return nullptr;
        std::memcpy(&in, s, std::min(s->size, sizeof in));
        s = &in;
    }
    bool expected = false;
    if (!g_moduleExists.compare_exchange_strong(expected, true)) return nullptr;
    host::Settings set;
    host::applyEnvironment(set);
    if (s) {
        if (s->web_base_url) set.deployment.webBaseUrl = s->web_base_url;
        if (s->room_server_url) set.deployment.roomServerUrl = s->room_server_url;
        if (s->web_credential) set.deployment.webCredential = s->web_credential;
        if (s->data_dir) set.dataDir = s->data_dir;
        if (s->default_avatar) set.deployment.defaultAvatar = s->default_avatar;
        set.seed = s->seed;
        if (s->fps > 0) set.fps = s->fps;
    }
    auto* m = new ride_module;
    try {
        m->rt = std::make_unique<host::Runtime>(set);
    } catch (...) {
        delete m;
        g_moduleExists = false;
        return nullptr;
    }
    m->rt->onHostText = [m](std::string_view t) {
        if (m->cb) m->cb(std::string(t).c_str(), m->user);
    };
    m->rt->world().flush();
    return m;
}

void ride_set_host_callback(ride_module* m, ride_host_callback cb, void* user) {
    if (!m) return;
    m->cb = cb;
    m->user = user;
}

int ride_call(ride_module* m, const char* object, const char* operation, const char* text) {
    if (!m || !object || !operation) return -1;
    if (m->depth > 0) {
        if (m->pending.size() >= kMaxPendingCalls) return -1;
        m->pending.push_back({object, operation, text ? text : ""});
        return 0;
    }
    return deliver(m, object, operation, text ? text : "");
}

void ride_step(ride_module* m, double seconds) {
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

void ride_run(ride_module* m) {
    if (!m) return;
    using clock = std::chrono::steady_clock;
    if (m->depth > 0) return;
    auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / m->rt->settings().fps));
    auto next = clock::now();
    m->stop = false;
    while (!m->stop) {
        next += period;
        std::this_thread::sleep_until(next);
        frame(m);
    }
}

void ride_stop(ride_module* m) {
    if (m) m->stop = true;
}

double ride_time(const ride_module* m) { return m ? m->rt->world().time() : 0; }

void ride_destroy(ride_module* m) {
    if (!m) return;
    delete m;
    g_moduleExists = false;
}

}
