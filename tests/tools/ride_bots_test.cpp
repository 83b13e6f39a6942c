// The load tool against the real reference backend: riders of both kinds take their places, every promised
// relay arrives, and the summary line has its fixed form. Addresses off this machine are refused.
#include "support/backend.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <sys/wait.h>

namespace {

struct BotsRun {
    int exitCode = -1;
    std::string output;
    std::string lastLine;
};

BotsRun runBots(const std::string& args) {
    BotsRun r;
    std::string cmd = std::string(RIDE_BOTS_BINARY) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    int rc = ::pclose(p);
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    auto end = r.output.find_last_not_of('\n');
    auto start = r.output.rfind('\n', end);
    r.lastLine = r.output.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    return r;
}

} // namespace

TEST(RideBots, RefusesAddressesOffThisMachineAndBadCounts) {
    for (const char* args : {"--url ws://192.0.2.7:8080 --riders 1 --seconds 1",
                             "--url ws://example.invalid:8080 --riders 1 --seconds 1",
                             "--url wss://127.0.0.1:8080 --riders 1 --seconds 1",
                             "--url ws://127.0.0.1:8080/sprite/PKRoom --riders 1 --seconds 1",
                             "--url ws://127.0.0.1:8080 --riders 0 --seconds 1",
                             "--url ws://127.0.0.1:8080 --riders 999999 --seconds 1",
                             "--url ws://127.0.0.1:8080 --riders 1 --seconds 99999"}) {
        auto r = runBots(args);
        EXPECT_NE(r.exitCode, 0) << args << "\n" << r.output;
        EXPECT_EQ(r.output.find(" p50 "), std::string::npos) << args; // refused before any rider rode
    }
}

TEST(RideBots, RidersOfBothKindsRideAndEveryRelayArrives) {
    test::Backend backend("ride-bots", 0.3);
    // 60 free riders: a full room of 50 and one of 10; two head-to-head rooms of five.
    auto r = runBots("--url ws://127.0.0.1:" + std::to_string(backend.port()) +
                     " --riders 60 --seconds 4 --pk --pk-rooms 2 --list-period 0.3 --chat-every 3");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::smatch m;
    std::regex last(R"(^riders 70 p50 ([0-9.]+) p99 ([0-9.]+) max ([0-9.]+) lost ([0-9]+) reconnects ([0-9]+)$)");
    ASSERT_TRUE(std::regex_match(r.lastLine, m, last)) << r.output;
    EXPECT_EQ(m[4], "0") << r.output;
    EXPECT_EQ(m[5], "0") << r.output;
    EXPECT_GT(std::stod(m[1].str()), 0.0) << "no relay was measured\n" << r.output;
    EXPECT_NE(r.output.find("head to head: 2 rooms, 2 racing"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("riders never placed 0"), std::string::npos) << r.output;
}
