// Real `ride` processes through HAProxy in front of a cluster of two room-server nodes (Redis, PostgreSQL, all on
// free loopback ports): two riders that sit on different nodes ride the same free ride, and race each other in
// the same head-to-head room, and see each other as they do on one process. Only the riders' websockets pass the
// proxy (pictures and records go to a node straight), so its round robin puts each rider on another node; each
// node's health answer shows that it holds one of them.
#include "engine/net/node_peer.hpp"
#include "support/ride_process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string fetch(const std::string& url) {
    std::string out;
    if (FILE* p = ::popen(("curl -fsS --max-time 5 '" + url + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

struct Cluster {
    std::unique_ptr<ride_test::NodePeer> peer;
    std::vector<int> nodePorts;

    explicit Cluster(const std::string& name) {
        auto data = test::scratchDir(name);
        // PostgreSQL runs as its own user when the tests run as root: it must reach the folder.
        std::filesystem::permissions(data, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
        peer = std::make_unique<ride_test::NodePeer>("cluster_peer.js", std::vector<std::string>{"--data", data.string(), "--nodes", "2"},
                                                     "PORT ", 90s);
        for (int i = 0; i < 2; ++i) {
            auto line = peer->waitForLine("node ", 10s);
            if (!line) throw std::runtime_error("the cluster did not name its nodes");
            nodePorts.push_back(std::stoi(line->substr(line->rfind(' ') + 1)));
        }
    }
    ~Cluster() { peer->stop(30s); }

    std::string proxy() const { return "127.0.0.1:" + std::to_string(peer->port()); }
    std::string node(int i) const { return "http://127.0.0.1:" + std::to_string(nodePorts[static_cast<std::size_t>(i)]); }
    // The riders' room link through the proxy; their records and pictures straight from node 1.
    std::string flags() const {
        return " --room-server-url ws://" + proxy() + " --web-base-url " + node(0) + "/velto/api --default-avatar " + node(0) +
               "/avatars/0.jpg";
    }

    // Connections each node holds in a namespace, as its health answer counts them (-1: no answer).
    std::vector<int> holders(const std::string& nsp) const {
        std::vector<int> n;
        for (int i = 0; i < 2; ++i) {
            auto body = nlohmann::json::parse(fetch(node(i) + "/health"), nullptr, false);
            n.push_back(body.is_object() && body["connections"].contains(nsp) ? body["connections"][nsp].get<int>() : -1);
        }
        return n;
    }
    // Waits (bounded) until the nodes hold `total` connections of the namespace between them; returns the counts.
    std::vector<int> waitForHolders(const std::string& nsp, int total, std::chrono::seconds bound = 30s) const {
        auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            auto n = holders(nsp);
            if (n[0] + n[1] >= total || std::chrono::steady_clock::now() > end) return n;
            std::this_thread::sleep_for(100ms);
        }
    }
};

std::string dump(const test::RideOutput& r) {
    std::string s;
    for (auto& l : r.lines) s += l + "\n";
    return s;
}

// Two rides of the namespace `nsp`, the second `lag` after the first, through the cluster's proxy: both ended
// well, and while they rode each node held one of them. `out` shows both rides, for the failure messages.
struct TwoRides {
    test::RideOutput a, b;
    std::string out;
};
TwoRides rideTwo(const Cluster& cluster, const std::string& nsp, const std::string& scriptA, const std::string& scriptB,
                 const std::string& flags, std::chrono::milliseconds lag) {
    auto fa = std::async(std::launch::async, [&] { return test::runRide(scriptA, flags); });
    std::this_thread::sleep_for(lag);
    auto fb = std::async(std::launch::async, [&] { return test::runRide(scriptB, flags); });
    auto both = cluster.waitForHolders(nsp, 2);
    TwoRides r{fa.get(), fb.get(), ""};
    r.out = "--- first\n" + dump(r.a) + "--- second\n" + dump(r.b);
    EXPECT_EQ(both, (std::vector<int>{1, 1})) << "each node holds one rider\n" << r.out;
    EXPECT_EQ(r.a.exitCode, 0) << r.out;
    EXPECT_EQ(r.b.exitCode, 0) << r.out;
    return r;
}

bool lists(const std::string& ids, const std::string& id) { return !id.empty() && ids.find(id) != std::string::npos; }

} // namespace

TEST(ClusterRides, TwoRidersOnDifferentNodesShareTheFreeRideChatAndSaveTheirRides) {
    Cluster cluster("cluster-free-ride");
    const std::string avatar = cluster.node(0) + "/avatars/3.jpg";
    auto script = [&](const char* account, const char* nick, const char* code, const char* speed, const char* line) {
        return std::string("call AppToOrvo obtainUserInfo ") + account + "," + nick + "," + avatar +
               "\ncall AppToOrvo obtainSceneType " + code + "\nwait host gameBegin 30\n"
               "call AppToOrvo obtainBleData " + speed + ",5,0.6,60,0,0,0,0,0,0\n"
               "advance 6\nget RaceConfig socketId\nget FreeMotionInit PlayerSocketId\nget FreeMotionInit remoteSpeeds\n"
               "type ChatInput " + line + "\ncall BarrageInputCtrl OnSumbit\n"
               "advance 2.5\nget BarrageInputCtrl shown\nadvance 2\n"
               "call FreeMotionUICtrl showExitGame\ncall FreeMotionUICtrl exitRace\nsettle 5\nquit\n";
    };
    const std::string flags = "--headless --seed 11" + cluster.flags();
    // Ann rides a bike; Bo runs, in the same room, a second later.
    auto [a, b, out] = rideTwo(cluster, "/sprite/roadRaceRoom", script("601", "Ann", "6", "20", "hello from Ann"),
                               script("602", "Bo", "15", "30", "hi from Bo"), flags, 1s);
    ASSERT_FALSE(HasFailure());

    const std::string annId = a.get("RaceConfig socketId"), boId = b.get("RaceConfig socketId");
    ASSERT_FALSE(annId.empty() || boId.empty()) << out;
    EXPECT_TRUE(lists(a.get("FreeMotionInit PlayerSocketId"), boId)) << out;
    EXPECT_TRUE(lists(b.get("FreeMotionInit PlayerSocketId"), annId)) << out;
    EXPECT_TRUE(lists(a.get("FreeMotionInit remoteSpeeds"), boId + "=13.5")) << out;
    EXPECT_TRUE(lists(b.get("FreeMotionInit remoteSpeeds"), annId + "=9")) << out;
    EXPECT_NE(b.get("BarrageInputCtrl shown").find("Ann : hello from Ann"), std::string::npos) << out;
    EXPECT_NE(a.get("BarrageInputCtrl shown").find("Bo : hi from Bo"), std::string::npos) << out;
    // Both rides were saved through node 1 and are listed by node 2.
    for (const char* account : {"601", "602"}) {
        std::string records = fetch(cluster.node(1) + "/velto/api/records?accountId=" + account);
        EXPECT_NE(records.find("\"sumMileage\":\"0.6\""), std::string::npos) << account << ": " << records;
    }
}

TEST(ClusterRides, TwoModulesOnDifferentNodesRaceEachOtherInOneRoom) {
    Cluster cluster("cluster-pk");
    const std::string avatar = cluster.node(0) + "/avatars/3.jpg";
    auto script = [&](const char* account, const char* nick, const char* speed) {
        std::string s = std::string("call AppToOrvo obtainUserInfo ") + account + "," + nick + "," + avatar +
                        "\nwait host loadSceneType 5\ncall AppToOrvo obtainSceneType 11\nadvance 6\n"
                        "get LobbyBroadMessage rooms\ncall room1 isCanjoinRoom\nwait host gameBegin 120\n"
                        "get ConfigP socketId\nget pkInit participants\nget pkInit houseOwner\n"
                        "call AppToOrvo obtainBleData " + speed + ",5,0.3,60,120,0,0,0,0,0\nadvance 2.25\n";
        for (int i = 0; i < 8; ++i) s += "get pkInit paceSpeeds\nadvance 0.5\n";
        return s + "get pkInit remoteSpeeds\nadvance 2\nquit\n";
    };
    const std::string flags = "--headless --seed 7" + cluster.flags();
    auto [a, b, out] = rideTwo(cluster, "/sprite/PKRoom", script("21001", "Ann", "20"), script("21002", "Bob", "30"), flags, 0s);
    ASSERT_FALSE(HasFailure());

    const std::string idA = a.get("ConfigP socketId"), idB = b.get("ConfigP socketId");
    // The same five participants in the same order, both real ones among them; one owner.
    const std::string field = a.get("pkInit participants");
    EXPECT_EQ(field, b.get("pkInit participants")) << out;
    EXPECT_EQ(std::count(field.begin(), field.end(), ','), 4) << out;
    EXPECT_NE(field.find(idA), std::string::npos) << out;
    EXPECT_NE(field.find(idB), std::string::npos) << out;
    EXPECT_EQ(a.get("pkInit houseOwner"), b.get("pkInit houseOwner")) << out;
    EXPECT_EQ(a.get("pkInit houseOwner"), field.find(idA) < field.find(idB) ? idA : idB) << out;
    // Each sees the other's reported speed, and the pace riders ride the owner's speeds on both.
    EXPECT_EQ(a.get("pkInit remoteSpeeds"), idB + "=13.5") << out;
    EXPECT_EQ(b.get("pkInit remoteSpeeds"), idA + "=9") << out;
    int same = 0;
    for (std::size_t i = 0; i < 8; ++i) same += a.get("pkInit paceSpeeds", i) == b.get("pkInit paceSpeeds", i);
    EXPECT_GE(same, 5) << out;
}
