#pragma once
// The whole module in this process, on virtual time, with what it sends the host recorded.
#include "host/runtime.hpp"
#include "support/ride_process.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct ModuleRun {
    host::Runtime rt;
    std::vector<std::string> sent;

    explicit ModuleRun(host::Settings s = defaults()) : rt(std::move(s)) {
        rt.onHostText = [this](std::string_view t) { sent.emplace_back(t); };
        rt.world().flush();
    }
    static host::Settings defaults() {
        host::Settings s;
        s.virtualTime = true;
        s.seed = 7;
        // A folder of its own: the outbox keeps what one run left for the next run in the same folder.
        static int runs = 0;
        s.dataDir = scratchDir("module" + std::to_string(++runs)).string();
        return s;
    }
    engine::World& world() { return rt.world(); }
    void frames(int n) { for (int i = 0; i < n; ++i) rt.frame(rt.frameTicks()); }
    void seconds(double s) { frames(int(s * rt.settings().fps + 0.5)); }
    // Frames until `done`, for work on the network's threads: each frame waits `pause` of wall
    // time, then runs `between` (a peer's output to read); false once `wallSeconds` have passed.
    bool framesUntil(const std::function<bool()>& done, double wallSeconds,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(2),
                     const std::function<void()>& between = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frames(1);
            std::this_thread::sleep_for(pause);
            if (between) between();
        }
        return true;
    }
    void call(std::string_view target, std::string_view op, std::string_view arg = {}) {
        auto err = rt.call(target, op, arg);
        ASSERT_FALSE(err) << *err;
    }
    std::string get(std::string_view target, std::string_view field) {
        std::string e;
        auto v = rt.get(target, field, &e);
        return v ? *v : "<" + e + ">";
    }
};

} // namespace test
