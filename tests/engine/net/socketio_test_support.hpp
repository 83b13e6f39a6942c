#pragma once
// Shared by the Socket.IO client tests: a main thread that drains the queue like the frame loop
// does, a log that remembers its lines, and a recorder of delivered events.
#include "engine/core/log.hpp"
#include "engine/core/main_queue.hpp"
#include "engine/net/socketio_client.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ride_test {

struct Delivered {
    std::string name;
    nlohmann::json payload;
    std::thread::id thread;
};

class SocketIoFixture : public ::testing::Test {
protected:
    SocketIoFixture() {
        log.addReceiver([this](std::string_view text, engine::LogLevel, std::string_view) { logLines.emplace_back(text); });
    }

    // Drains the queue until `done()` holds; false after `timeout`.
    template <class Pred>
    bool pumpUntil(Pred done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            queue.drain();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Drains for a while; used where the point is that nothing happens.
    void pumpFor(std::chrono::milliseconds d) {
        pumpUntil([] { return false; }, d);
    }

    void record(engine::net::SocketIoClient& c, std::initializer_list<const char*> names) {
        for (const char* n : names)
            c.on(n, [this, n](const nlohmann::json& p) { seen.push_back({n, p, std::this_thread::get_id()}); });
    }

    std::size_t count(const std::string& name) const {
        std::size_t k = 0;
        for (auto& d : seen) k += d.name == name;
        return k;
    }

    const Delivered* last(const std::string& name) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }

    bool logged(const std::string& fragment) const {
        for (auto& l : logLines)
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    }

    // Short delays keep the reconnection cases quick; the default schedule has a test of its own.
    static engine::net::SocketIoOptions quickOptions() {
        engine::net::SocketIoOptions o;
        o.reconnectionDelay = std::chrono::milliseconds(50);
        o.reconnectionDelayMax = std::chrono::milliseconds(200);
        o.openTimeout = std::chrono::seconds(3);
        return o;
    }

    engine::MainQueue queue;
    engine::Log log;
    std::vector<std::string> logLines;
    std::vector<Delivered> seen;
};

} // namespace ride_test
