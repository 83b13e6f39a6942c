#pragma once
// The whole module on virtual time with a loopback web service and the log recorded. Network
// completions are real, so waiting steps frames until they have arrived (bounded by a safety
// limit, never by a measured delay).
#include "support/http_test_server.hpp"
#include "support/module_run.hpp"
#include "web/sport_record.hpp"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace web_test {

struct LogLine {
    engine::LogLevel level;
    std::string text;
};

// How long a test waits for the network and the disk before it calls the run hung: a bound
// against hanging, never a measurement, so generous enough for a loaded 2-core machine where a
// synced commit may take seconds.
inline constexpr std::chrono::seconds kHungAfter{120};

// Where the module posts sport records, below the service's base address.
inline constexpr const char* kSavePath = "/velto/api/saveUserSportData";

// A ride as a screen would hand it to the upload: 3.1 km (or miles) in 30 min 30 s.
inline web::SportRecord aSportRecord() {
    web::SportRecord r;
    r.startTime = "2024-03-05 07:08:09";
    r.shownDistance = "3.1";
    r.sumCalorie = "87.5";
    r.deviceType = "1";
    r.sumDuration = "1830";
    r.turns = "412";
    r.paceList = {"18.5", "21", "19.75"};
    r.rpmList = {"60", "72", "70"};
    return r;
}

// A loopback port with nothing listening.
inline unsigned short closedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

class WebTest : public testing::Test {
protected:
    static constexpr const char* credential = "dGVzdC11c2VyOnMzY3IzdC1wdw==";

    void SetUp() override {
        host::Settings s = test::ModuleRun::defaults();
        s.deployment.webBaseUrl = server.url("/velto/api");
        s.deployment.webCredential = credential;
        run = std::make_unique<test::ModuleRun>(s);
        world().log().addReceiver([this](std::string_view t, engine::LogLevel l, std::string_view) {
            logged.push_back({l, std::string(t)});
        });
    }

    engine::World& world() { return run->world(); }

    // Steps frames until `done` holds; false when the run looks hung first.
    template <class Pred> bool stepUntil(Pred done) {
        const auto limit = std::chrono::steady_clock::now() + kHungAfter;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            const bool nothingQueued = world().mainQueue().empty();
            run->frames(1);
            if (nothingQueued) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Until no network work is in flight and nothing waits in the main queue.
    bool settle() { return stepUntil([&] { return world().mainQueue().idle(); }); }

    std::vector<std::string> linesContaining(std::string_view part) const {
        std::vector<std::string> out;
        for (auto& l : logged)
            if (l.text.find(part) != std::string::npos) out.push_back(l.text);
        return out;
    }
    std::size_t countExactly(std::string_view text) const {
        std::size_t n = 0;
        for (auto& l : logged) n += l.text == text;
        return n;
    }

    test_support::HttpTestServer server; // first: outlives the module and its transfers
    std::vector<LogLine> logged;         // before the module, which logs while it goes
    std::unique_ptr<test::ModuleRun> run;
};

} // namespace web_test
