// Real `ride` processes in the rooms of the real reference backend, on the wall clock: two
// riders of the bike room see each other, chat and stop; a rower rides alone in its own room.
#include "support/backend.hpp"
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string rider(const std::string& account, const std::string& nick, const test::Backend& b, const char* code) {
    return "call AppToOrvo obtainUserInfo " + account + "," + nick + ",http://127.0.0.1:" + std::to_string(b.port()) +
           "/avatars/3.jpg\ncall AppToOrvo obtainSceneType " + code + "\nwait host gameBegin 30\n";
}


// The value after "<target> " in the n-th get of that target.
std::string nth(const test::RideOutput& r, const std::string& target, int n) {
    for (auto& t : r.texts("get"))
        if (t.rfind(target + " ", 0) == 0 && n-- == 0) return t.substr(target.size() + 1);
    return "<none>";
}

bool lists(const std::string& ids, const std::string& id) { return !id.empty() && ids.find(id) != std::string::npos; }

} // namespace

TEST(SharedRoom, TwoRidersSeeEachOtherChatStopAndComeBackWhileTheRowerRidesAlone) {
    test::Backend backend("shared-room", 1.2);
    const std::string flags = "--headless --print-log --seed 11" + backend.flags();

    // Ann rides a bike; she lists Bo within 3 s of both riding and sees his speed within 5 s.
    const std::string ann = rider("501", "Ann", backend, "6") +
        "call AppToOrvo obtainBleData 20,5,0.6,60,0,0,0,0,0,0\n"
        "advance 4\nget RaceConfig socketId\nget FreeMotionInit PlayerSocketId\n"
        "advance 2\nget FreeMotionInit remoteSpeeds\nget FreeMotionInit rankNames\n"
        "type ChatInput hello from Ann\ncall BarrageInputCtrl OnSumbit\n"
        "type ChatInput you jackasses\ncall BarrageInputCtrl OnSumbit\n"
        "advance 2\nget BarrageInputCtrl shown\nget BarrageInputCtrl sent\n"
        // Bo stops 9 s in; the clean-up 30 s after the start clears him, his next report brings him back.
        "advance 20\nget FreeMotionInit PlayerSocketId\n"
        "advance 5\nget FreeMotionInit PlayerSocketId\nget FreeMotionInit remoteSpeeds\n"
        "call FreeMotionUICtrl showExitGame\ncall FreeMotionUICtrl exitRace\nsettle 5\nquit\n";
    // Bo runs, in the same room, a second later.
    const std::string bo = rider("502", "Bo", backend, "15") +
        "call AppToOrvo obtainBleData 30,5,0.2,60,0,0,0,0,0,0\n"
        "advance 3\nget RaceConfig socketId\nget FreeMotionInit PlayerSocketId\n"
        "advance 2\nget FreeMotionInit remoteSpeeds\n"
        "type ChatInput hi from Bo\ncall BarrageInputCtrl OnSumbit\n"
        "advance 3\nget BarrageInputCtrl shown\n"
        "advance 1\ncall AppToOrvo obtainBleData 0,5,0.2,60,0,0,0,0,0,0\n"
        "advance 26\ncall FreeMotionUICtrl exitRace\nsettle 3\nquit\n";
    // Cy rows, in the boat room.
    const std::string cy = rider("503", "Cy", backend, "10") +
        "call AppToOrvo obtainBleData 18,5,1.1,24,0,0,12,0,0,0\n"
        "advance 8\nget RaceConfig socketId\nget FreeMotionInit PlayerSocketId\nget RaceConfig roomName\n"
        "call FreeMotionUICtrl exitRace\nsettle 5\nquit\n";

    test::RideOutput a, b, c;
    std::thread ta([&] { a = test::runRide(ann, flags); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::thread tb([&] { b = test::runRide(bo, flags); });
    std::thread tc([&] { c = test::runRide(cy, flags); });
    ta.join();
    tb.join();
    tc.join();
    auto dump = [](const test::RideOutput& r) {
        std::string s;
        for (auto& l : r.lines) if (l.find(" log 下载") == std::string::npos && l.find("GetTexture") == std::string::npos) s += l + "\n";
        return s;
    };
    ASSERT_EQ(a.exitCode, 0) << dump(a);
    const std::string annId = nth(a, "RaceConfig socketId", 0), boId = nth(b, "RaceConfig socketId", 0), cyId = nth(c, "RaceConfig socketId", 0);
    ASSERT_FALSE(annId.empty() || boId.empty() || cyId.empty()) << dump(a) << dump(b) << dump(c);

    EXPECT_TRUE(lists(nth(a, "FreeMotionInit PlayerSocketId", 0), boId)) << dump(a);
    EXPECT_TRUE(lists(nth(b, "FreeMotionInit PlayerSocketId", 0), annId)) << dump(b);
    EXPECT_TRUE(lists(nth(a, "FreeMotionInit remoteSpeeds", 0), boId + "=13.5")) << dump(a);
    EXPECT_TRUE(lists(nth(b, "FreeMotionInit remoteSpeeds", 0), annId + "=9")) << dump(b);
    EXPECT_NE(nth(a, "FreeMotionInit rankNames", 0).find("Bo"), std::string::npos);

    // Chat: the other's line with its sender's name; the blocked line never went out.
    EXPECT_NE(nth(b, "BarrageInputCtrl shown", 0).find("Ann : hello from Ann"), std::string::npos) << dump(b);
    EXPECT_NE(nth(a, "BarrageInputCtrl shown", 0).find("Bo : hi from Bo"), std::string::npos) << dump(a);
    EXPECT_EQ(nth(a, "BarrageInputCtrl sent", 0), "1");
    EXPECT_EQ(nth(b, "BarrageInputCtrl shown", 0).find("jackasses"), std::string::npos);
    // The host's log names the room's events and their sizes, never what was said.
    auto logged = [](const test::RideOutput& r, const std::string& prefix) {
        int n = 0;
        for (auto& l : r.texts("log")) n += l.rfind(prefix, 0) == 0;
        return n;
    };
    EXPECT_EQ(logged(a, "room: sent raceChat ("), 1) << dump(a);
    EXPECT_EQ(logged(b, "room: got sendMessage ("), 1) << dump(b);
    EXPECT_GE(logged(a, "room: sent sendPlayerTransform"), 1) << dump(a);
    for (auto& l : b.texts("log")) EXPECT_EQ(l.find("hello from Ann"), std::string::npos) << l;

    // Bo stopped: cleared at Ann's clean-up, back with his next report.
    bool cleared = false;
    for (auto& l : a.texts("log")) cleared |= l == "cleared stopped rider " + boId;
    EXPECT_TRUE(cleared) << dump(a);
    EXPECT_TRUE(lists(nth(a, "FreeMotionInit PlayerSocketId", 2), boId)) << dump(a);
    EXPECT_TRUE(lists(nth(a, "FreeMotionInit remoteSpeeds", 1), boId + "=0")) << dump(a);

    // The boat room is apart from the bike room.
    EXPECT_EQ(nth(c, "RaceConfig roomName", 0), "boatRoom");
    EXPECT_EQ(nth(c, "FreeMotionInit PlayerSocketId", 0), "") << dump(c);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(lists(nth(a, "FreeMotionInit PlayerSocketId", i), cyId));
    EXPECT_FALSE(lists(nth(b, "FreeMotionInit PlayerSocketId", 0), cyId));

    // Exits: 0.6 km and 1.1 km are saved with their device types, 0.2 km is not.
    std::string ra = backend.records("501"), rb = backend.records("502"), rc = backend.records("503");
    EXPECT_NE(ra.find("\"deviceType\":1,"), std::string::npos) << ra;
    EXPECT_NE(ra.find("\"sumMileage\":\"0.6\""), std::string::npos) << ra;
    EXPECT_EQ(rb, "{\"records\":[]}") << rb;
    EXPECT_NE(rc.find("\"deviceType\":2,"), std::string::npos) << rc;
}

namespace {

// The kinds the map lists ("2,2,1") and the ranking's "own place/riders" label.
int riders(const std::string& kinds) { return kinds.empty() ? 0 : int(std::count(kinds.begin(), kinds.end(), ',')) + 1; }
int rankCount(const std::string& label) {   // "active 3/16"
    const auto slash = label.rfind('/');
    return slash == std::string::npos ? -1 : std::atoi(label.c_str() + slash + 1);
}

} // namespace

// Two riders of the bike room on each other's minimap: one marker per rider of the ranking, the
// own one the user's kind and on top; when Bo leaves the room his marker goes from Ann's map.
TEST(SharedRoom, EachRiderIsAMarkerOnTheOthersMapUntilTheyLeave) {
    test::Backend backend("shared-room-map", 1.2);
    const std::string flags = "--headless --print-log --seed 13" + backend.flags();
    const std::string ann = rider("511", "Ann", backend, "6") +
        "call AppToOrvo obtainBleData 20,5,0.2,60,0,0,0,0,0,0\n"
        "advance 4\nget RaceConfig socketId\nget FreeMotionInit PlayerSocketId\nget MapTexture markers\nget racePlayerCount\n"
        "advance 7\nget FreeMotionInit PlayerSocketId\nget MapTexture markers\nget racePlayerCount\n"
        "call FreeMotionUICtrl exitRace\nsettle 5\nquit\n";
    const std::string bo = rider("512", "Bo", backend, "6") +
        "call AppToOrvo obtainBleData 30,5,0.2,60,0,0,0,0,0,0\n"
        "advance 4\nget RaceConfig socketId\nget MapTexture markers\nget racePlayerCount\n"
        "call FreeMotionUICtrl exitRace\nsettle 3\nquit\n";
    test::RideOutput a, b;
    std::thread ta([&] { a = test::runRide(ann, flags); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::thread tb([&] { b = test::runRide(bo, flags); });
    ta.join();
    tb.join();
    auto dump = [](const test::RideOutput& r) {
        std::string s;
        for (auto& l : r.lines) if (l.find("GetTexture") == std::string::npos) s += l + "\n";
        return s;
    };
    ASSERT_EQ(a.exitCode, 0) << dump(a);
    ASSERT_EQ(b.exitCode, 0) << dump(b);
    const std::string boId = nth(b, "RaceConfig socketId", 0);
    ASSERT_TRUE(lists(nth(a, "FreeMotionInit PlayerSocketId", 0), boId)) << dump(a);

    // Both riding: every rider of the ranking is a marker, the other riders' of kind 2, the
    // user's of kind 1 and drawn last.
    for (const test::RideOutput* r : {&a, &b}) {
        const std::string kinds = nth(*r, "MapTexture markers", 0);
        EXPECT_EQ(riders(kinds), rankCount(nth(*r, "racePlayerCount", 0))) << kinds << "\n" << dump(*r);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), '1'), 1) << kinds;
        EXPECT_TRUE(kinds.ends_with(",1")) << kinds;
    }
    // Bo has left: he is off Ann's ranking and her map.
    const std::string before = nth(a, "MapTexture markers", 0), after = nth(a, "MapTexture markers", 1);
    EXPECT_EQ(riders(after), rankCount(nth(a, "racePlayerCount", 1))) << after << "\n" << dump(a);
    EXPECT_EQ(riders(after), riders(before) - 1) << before << " then " << after << "\n" << dump(a);
    EXPECT_TRUE(after.ends_with(",1")) << after;
}

// A room that never names the rider's id (the reference backend ignores some nicknames): the
// ride is ridden all the same, from its first reading. The rider is told on screen that the
// room keeps it waiting while the module goes on asking, and the exit after 1.2 km (a machine
// that writes its unit after the number) keeps a record the service stores, with the start
// time of the first reading and the time ridden.
TEST(SharedRoom, ARideTheRoomNeverStartsIsKeptWithItsStartTimeAndTheRiderIsToldItWaits) {
    test::Backend backend("never-started", 1.2);
    ride_test::NodePeer silentRoom("sio_server.js", {});   // connects, never answers "requstStart"
    const std::string flags = "--headless --virtual-time --seed 5 --web-base-url " + backend.web() +
                              " --room-server-url ws://127.0.0.1:" + std::to_string(silentRoom.port());
    const std::string script =
        "call AppToOrvo obtainUserInfo 521,Ann,http://127.0.0.1:" + std::to_string(backend.port()) + "/avatars/3.jpg\n"
        "call AppToOrvo obtainSceneType 6\nadvance 6\n"   // the ride's scene is up after its loading screen
        "get FreeMotionUICtrl Tips\n"
        "call AppToOrvo obtainBleData 20,5,0.1 km,60,0,0,0,0,0,0\nadvance 5\n"
        "get FreeMotionUICtrl Tips\nget FreeMotionUICtrl TipsContent\nget FreeMotionUICtrl StartTime\n"
        "call AppToOrvo obtainBleData 20,5,0.7 km,60,0,0,0,0,0,0\nadvance 60\n"
        "call AppToOrvo obtainBleData 20,5,1.2 km,60,0,0,0,0,0,0\nadvance 60\n"
        "get FreeMotionInit ownRider\nget FreeMotionUICtrl timeSpend\n"
        "call FreeMotionUICtrl showExitGame\nget FreeMotionUICtrl toastTitle\n"
        "call FreeMotionUICtrl exitRace\nsettle 10\nquit\n";
    const test::RideOutput r = test::runRide(script, flags);
    std::string out;
    for (auto& l : r.lines) out += l + "\n";
    ASSERT_EQ(r.exitCode, 0) << out;
    EXPECT_EQ(r.get("FreeMotionUICtrl Tips", 0), "false") << out;
    EXPECT_EQ(r.get("FreeMotionUICtrl Tips", 1), "true") << out;
    EXPECT_EQ(r.get("FreeMotionUICtrl TipsContent"), "正在连接房间，请稍候") << out;
    const std::string startTime = r.get("FreeMotionUICtrl StartTime");
    EXPECT_EQ(startTime.size(), 19u) << out;   // yyyy-MM-dd HH:mm:ss
    EXPECT_EQ(r.get("FreeMotionInit ownRider"), "") << out;   // the room never started the ride
    EXPECT_GE(std::stoi(r.get("FreeMotionUICtrl timeSpend")), 120) << out;
    EXPECT_EQ(r.get("FreeMotionUICtrl toastTitle"), "是否退出当前训练") << out;
    // The module went on asking the whole time.
    int asked = 0;
    while (auto l = silentRoom.pollLine()) asked += l->find(" requstStart ") != std::string::npos;
    EXPECT_GE(asked, 100);
    const std::string stored = backend.records("521");
    EXPECT_NE(stored.find("\"sumMileage\":\"1.2\""), std::string::npos) << stored << "\n" << out;
    EXPECT_NE(stored.find("\"startTime\":\"" + startTime + "\""), std::string::npos) << stored;
}
