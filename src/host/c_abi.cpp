// The C ABI over one Runtime.
#include "ride/ride_module.h"

#include "host/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

struct ride_module {
    std::unique_ptr<host::Runtime> rt;
    ride_host_callback cb = nullptr;
    void* user = nullptr;
    std::atomic<bool> stop{false};
};

namespace {
std::atomic<bool> g_moduleExists{false};   // the session records allow one module per process
// The settings of the first header that carried its size.
constexpr std::size_t kFirstSettingsSize = offsetof(ride_settings, fps) + sizeof(int);
}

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
    return m->rt->call(object, operation, text ? text : "") ? -1 : 0;
}

void ride_step(ride_module* m, double seconds) {
    if (!m || !(seconds > 0)) return;
    long frames = std::lround(seconds * m->rt->settings().fps);
    for (long i = 0; i < frames; ++i) m->rt->frame(m->rt->frameTicks());
}

void ride_run(ride_module* m) {
    if (!m) return;
    using clock = std::chrono::steady_clock;
    auto frame = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / m->rt->settings().fps));
    auto next = clock::now();
    m->stop = false;
    while (!m->stop) {
        next += frame;
        std::this_thread::sleep_until(next);
        m->rt->frame(m->rt->frameTicks());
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
