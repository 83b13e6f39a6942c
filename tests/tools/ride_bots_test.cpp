// The load tool against the real reference backend: riders of both kinds take their places, every promised
// relay arrives, and the summary line has its fixed form; hundreds of riders share two threads within a small
// file limit; position lists that stop altogether count as missing. Addresses off this machine are refused.
#include "support/backend.hpp"
#include "engine/net/node_peer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <regex>
#include <string>
#include <signal.h>
#include <sys/wait.h>

namespace {

struct BotsRun {
    int exitCode = -1;
    std::string output;
    std::string lastLine;
};

// `shell` runs first in the same shell (e.g. a lower file limit).
BotsRun runBots(const std::string& args, const std::string& shell = "") {
    BotsRun r;
    std::string cmd = shell + std::string(RIDE_BOTS_BINARY) + " " + args + " 2>&1";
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
                             "--url ws://127.0.0.1:8080 --riders 1 --seconds 99999",
                             "--url ws://127.0.0.1:8080 --riders 19000 --pk --pk-rooms 1000 --seconds 1",
                             "--url ws://127.0.0.1:8080 --riders 1 --seconds 1 --threads 0",
                             "--url ws://127.0.0.1:8080 --riders 1 --seconds 1 --threads 100000",
                             "--url ws://127.0.0.1:8080 --riders 1 --seconds 1 --fault-at nan",
                             "--url ws://127.0.0.1:8080 --riders 1 --seconds 1 --fault-at inf"}) {
        auto r = runBots(args);
        EXPECT_NE(r.exitCode, 0) << args << "\n" << r.output;
        EXPECT_EQ(r.output.find(" p50 "), std::string::npos) << args; // refused before any rider rode
    }
    // More riders than the process may hold sockets: said at once, not found out by a crash halfway.
    auto r = runBots("--url ws://127.0.0.1:8080 --riders 300 --seconds 1", "ulimit -n 128; ");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("file descriptors"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(" p50 "), std::string::npos) << r.output;
}

// Riders share a few event loops, one socket each: 420 riders on two threads fit in 512 descriptors (a
// thread and a loop per rider would need three times that), and still nothing promised is lost.
TEST(RideBots, HundredsOfRidersShareTwoThreadsWithinASmallFileLimit) {
    test::Backend backend("ride-bots-many", 0.3);
    auto r = runBots("--url ws://127.0.0.1:" + std::to_string(backend.port()) +
                         " --riders 400 --seconds 3 --pk --pk-rooms 4 --list-period 0.3 --chat-every 3 --grace 4"
                         " --threads 2 --ramp 1",
                     "ulimit -n 512; ");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("on 2 threads"), std::string::npos) << r.output;
    std::smatch m;
    std::regex last(R"(^riders 420 p50 [0-9.]+ p99 [0-9.]+ max [0-9.]+ lost ([0-9]+) reconnects ([0-9]+)$)");
    ASSERT_TRUE(std::regex_match(r.lastLine, m, last)) << r.output;
    EXPECT_EQ(m[1], "0") << r.output;
    EXPECT_NE(r.output.find("head to head: 4 rooms, 4 racing"), std::string::npos) << r.output;
}

// Two groups that share one lobby room take their seats one group after another: the first fills the room
// and races whole; the second asks only then, and a server whose room is one race refuses it (a server with
// race instances would seat it in a new one). Asked at once, the two would have mixed their seats.
TEST(RideBots, GroupsSharingALobbyRoomTakeTheirSeatsOneGroupAfterAnother) {
    test::Backend backend("ride-bots-lobby", 0.3);
    auto r = runBots("--url ws://127.0.0.1:" + std::to_string(backend.port()) +
                     " --riders 1 --seconds 2 --pk --pk-rooms 2 --pk-lobby 1 --list-period 0.3 --grace 2 --threads 2");
    EXPECT_EQ(r.exitCode, 1) << "the second group never had its place\n" << r.output;
    EXPECT_NE(r.output.find("head to head: 2 rooms, 1 racing"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("bot-6: refused a seat in room1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("riders never placed 5 "), std::string::npos) << r.output;
}

// A server that stops sending lists while every connection stays up: no list arrives to judge, yet each
// rider is owed one per period, so the pause shows as missing lists at the seconds it lasted, and the
// recovery line sees riders whole again once the server goes on.
TEST(RideBots, PositionListsThatStopCountAsMissing) {
    test::Backend backend("ride-bots-pause", 0.3);
    std::string cmd = std::string(RIDE_BOTS_BINARY) + " --url ws://127.0.0.1:" + std::to_string(backend.port()) +
                      " --riders 20 --seconds 8 --list-period 0.3 --grace 0.5 --fault-at 1 --recovery 5 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        output += buf;
        if (output.find("ride: ") != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(backend.node->pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ::kill(backend.node->pid(), SIGCONT);
    while (std::fgets(buf, sizeof buf, p)) output += buf;
    int rc = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(output, m, std::regex(R"(owed while placed \(missing ([0-9]+), to ([0-9]+) riders\))"))) << output;
    // 20 riders, a list every 0.3 s, 2 s without: dozens missing, whatever the machine's load.
    EXPECT_GE(std::stoi(m[1].str()), 20) << output;
    EXPECT_EQ(m[2], "20") << "every rider was owed lists during the pause\n" << output;
    ASSERT_TRUE(std::regex_search(output, m, std::regex(R"(lost after the bound ([0-9]+)\n)"))) << output;
    EXPECT_EQ(m[1], "0") << output;
    EXPECT_EQ(output.find("losses by second of the ride (losses before it in 0): none"), std::string::npos) << output;
}

TEST(RideBots, RidersOfBothKindsRideAndEveryRelayArrives) {
    test::Backend backend("ride-bots", 0.3);
    // 60 free riders: a full room of 50 and one of 10; two head-to-head rooms of five. What is promised must arrive,
    // but on a busy machine it may take seconds: the grace lets it, so only a relay that never comes counts.
    auto r = runBots("--url ws://127.0.0.1:" + std::to_string(backend.port()) +
                     " --riders 60 --seconds 4 --pk --pk-rooms 2 --list-period 0.3 --chat-every 3 --grace 4");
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

// The same riders on a cluster of two nodes behind the proxy, one node killed mid-ride: every rider comes back
// through the other node with its id, so the head-to-head races go on with the same seats and nothing the
// protocol promises to a rider still in its room is lost.
TEST(RideBots, OnAClusterANodeKilledMidRideLosesNoRiderAndNoRace) {
    auto data = test::scratchDir("ride-bots-cluster");
    std::filesystem::permissions(data, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    ride_test::NodePeer cluster("cluster_peer.js",
                                {"--data", data.string(), "--nodes", "2", "--", "--transform-interval", "0.3",
                                 "--recovery-grace", "5"},
                                "PORT ", std::chrono::seconds(90));
    std::string cmd = std::string(RIDE_BOTS_BINARY) + " --url ws://127.0.0.1:" + std::to_string(cluster.port()) +
                      " --riders 30 --seconds 9 --pk --pk-rooms 2 --list-period 0.3 --chat-every 3 --grace 3 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // Riders connect over a fraction of a second and race after the handshake: kill node 1 well into the ride.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    cluster.send("kill 1");
    std::string output;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) output += buf;
    int rc = ::pclose(p);
    EXPECT_TRUE(cluster.stop(std::chrono::seconds(30))) << "the cluster did not stop by itself";
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << output;
    std::smatch m;
    std::regex last(R"(riders 40 p50 [0-9.]+ p99 [0-9.]+ max [0-9.]+ lost ([0-9]+) reconnects ([0-9]+)\n?$)");
    ASSERT_TRUE(std::regex_search(output, m, last)) << output;
    EXPECT_EQ(m[1], "0") << output;
    EXPECT_GT(std::stoi(m[2].str()), 0) << "the kill should have cut some riders off\n" << output;
    EXPECT_NE(output.find("head to head: 2 rooms, 2 racing"), std::string::npos) << output;
}
