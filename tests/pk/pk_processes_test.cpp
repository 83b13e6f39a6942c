// Head-to-head races between real `ride` processes through the real reference backend, on the
// wall clock: the waiting room fills with pace riders, every module builds the same field and
// agrees on the owner, speeds cross between modules, and the owner's leaving hands the room on.
#include "engine/util/text.hpp"
#include "support/backend.hpp"
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <future>
#include <set>

namespace {

using test::RideOutput;

// The lobby opens, the rider taps room1 `tapAt` seconds after the scene code, and waits for
// its race to begin; `race` runs after that.
std::string script(const std::string& account, const std::string& nick, const test::Backend& b, double tapAt,
                   const std::string& race) {
    return "call AppToOrvo obtainUserInfo " + account + "," + nick + ",http://127.0.0.1:" + std::to_string(b.port()) +
           "/avatars/3.jpg\n"
           "wait host loadSceneType 5\n"
           "call AppToOrvo obtainSceneType 11\n"
           "advance " + std::to_string(tapAt) + "\n"
           "get LobbyBroadMessage rooms\n"
           "call room1 isCanjoinRoom\n"
           "wait host gameBegin 120\n"
           "get ConfigP socketId\n"
           "get pkInit participants\n"
           "get pkInit houseOwner\n" +
           race + "advance 2\nquit\n";   // the others read on for a moment: a module that quits leaves the room
}

std::future<RideOutput> start(const std::string& s, const test::Backend& b) {
    return std::async(std::launch::async, [s, flags = b.flags()] { return test::runRide(s, "--headless --seed 7" + flags); });
}

double timeOf(const RideOutput& r, const std::string& kind, const std::string& text) {
    for (auto& l : r.of(kind))
        if (l.substr(l.find(' ') + 1) == text) return std::stod(l.substr(0, l.find(' ')));
    return -1;
}

// Every answer to `get <target>`, in order.
std::vector<std::string> all(const RideOutput& r, const std::string& target) {
    std::vector<std::string> out;
    for (auto& t : r.texts("get"))
        if (t.rfind(target + " ", 0) == 0) out.push_back(t.substr(target.size() + 1));
    return out;
}

std::string samples(int n, const std::string& target) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "get " + target + "\nadvance 0.5\n";
    return s;
}

int sameAt(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] == b[i];
    return n;
}


} // namespace

TEST(PkProcesses, TwoModulesRaceEachOtherInOneRoom) {
    test::Backend backend("pk-two");
    const std::string race = "call AppToOrvo obtainBleData SPEED,5,0.3,60,120,0,0,0,0,0\nadvance 2.25\n" +
                             samples(8, "pkInit paceSpeeds") + "get pkInit remoteSpeeds\nget MapTexture markers\n";
    auto with = [&](const char* speed) {
        std::string r = race;
        r.replace(r.find("SPEED"), 5, speed);
        return r;
    };
    auto fa = start(script("20001", "Ann", backend, 6, with("20")), backend);
    auto fb = start(script("20002", "Bob", backend, 6, with("30")), backend);
    RideOutput a = fa.get(), b = fb.get();
    std::string both = "--- A\n" + [&] { std::string s; for (auto& l : a.lines) s += l + "\n"; return s; }() + "--- B\n" +
                       [&] { std::string s; for (auto& l : b.lines) s += l + "\n"; return s; }();
    ASSERT_EQ(a.exitCode, 0) << both;
    ASSERT_EQ(b.exitCode, 0) << both;
    EXPECT_EQ(a.get("LobbyBroadMessage rooms").substr(0, 6), "room1:");   // the room buttons, from the server's list
    const std::string idA = a.get("ConfigP socketId"), idB = b.get("ConfigP socketId");
    // The same five participants in the same order, both real ones among them; one owner.
    const std::string field = a.get("pkInit participants");
    EXPECT_EQ(field, b.get("pkInit participants")) << both;
    EXPECT_EQ(std::count(field.begin(), field.end(), ','), 4) << both;
    EXPECT_NE(field.find(idA), std::string::npos);
    EXPECT_NE(field.find(idB), std::string::npos);
    EXPECT_EQ(a.get("pkInit houseOwner"), b.get("pkInit houseOwner"));
    EXPECT_EQ(a.get("pkInit houseOwner"), field.find(idA) < field.find(idB) ? idA : idB);
    // The race starts on both within a second.
    double ta = timeOf(a, "host", "gameBegin"), tb = timeOf(b, "host", "gameBegin");
    ASSERT_GT(ta, 0);
    ASSERT_GT(tb, 0);
    EXPECT_LT(std::fabs(ta - tb), 1.0) << both;
    // Each sees the other's reported speed.
    EXPECT_EQ(a.get("pkInit remoteSpeeds"), idB + "=13.5") << both;
    EXPECT_EQ(b.get("pkInit remoteSpeeds"), idA + "=9") << both;
    // The pace riders ride the owner's speeds on both modules.
    auto pa = all(a, "pkInit paceSpeeds"), pb = all(b, "pkInit paceSpeeds");
    ASSERT_EQ(pa.size(), 8u);
    EXPECT_GE(sameAt(pa, pb), 5) << both;
    for (auto& s : pa) EXPECT_EQ(s.find("0,"), std::string::npos) << "a pace rider stood: " << s;
    // Each map shows the five riders, its own user's marker on top.
    EXPECT_EQ(a.get("MapTexture markers"), "2,2,2,2,1") << both;
    EXPECT_EQ(b.get("MapTexture markers"), "2,2,2,2,1") << both;
}

TEST(PkProcesses, TheOwnerLeavingHandsTheRoomOnAndTheLastOneRidesOnAlone) {
    test::Backend backend("pk-three");
    // A taps first and owns the room; it leaves 3 s into the race, B 9 s in; C stays.
    const std::string leaveA = "call AppToOrvo obtainBleData 20,5,0.3,60,120,0,0,0,0,0\nadvance 3\ncall pkUI backToLobby\nadvance 9\n"
                               "get ConfigP loadSceneName\nget ConfigP socketId\nget RaceSocketCtrl connected\n";
    const std::string leaveB = "advance 6\nget pkInit houseOwner\nget pkInit RealPersionId\n" + samples(4, "pkInit paceSpeeds") +
                               "advance 1\ncall pkUI backToLobby\nadvance 2\n";
    const std::string stayC = "advance 6\nget pkInit houseOwner\nget pkInit RealPersionId\nget MapTexture markers\n" +
                              samples(4, "pkInit paceSpeeds") +
                              "advance 4\nget RaceSocketCtrl connected\nget pkInit houseOwner\nget ConfigP loadSceneName\nget MapTexture markers\n" +
                              samples(6, "pkInit paceSpeeds") + "get pkInit canBeginGame\n";
    auto fa = start(script("30001", "Ann", backend, 6, leaveA), backend);
    auto fb = start(script("30002", "Bob", backend, 7.5, leaveB), backend);
    auto fc = start(script("30003", "Cid", backend, 9, stayC), backend);
    RideOutput a = fa.get(), b = fb.get(), c = fc.get();
    std::string all3;
    for (auto* r : {&a, &b, &c}) {
        all3 += "---\n";
        for (auto& l : r->lines) all3 += l + "\n";
    }
    ASSERT_EQ(a.exitCode, 0) << all3;
    const std::string idA = all(a, "ConfigP socketId").at(0), idB = b.get("ConfigP socketId"), idC = c.get("ConfigP socketId");
    ASSERT_EQ(a.get("pkInit houseOwner"), idA) << all3;
    EXPECT_EQ(c.get("pkInit houseOwner"), idA);
    // A went back to the lobby on a connection of its own, and its record went up.
    EXPECT_EQ(a.get("ConfigP loadSceneName"), "Lobby");
    EXPECT_EQ(all(a, "ConfigP socketId").at(1).empty(), false);
    EXPECT_NE(all(a, "ConfigP socketId").at(1), idA) << all3;
    EXPECT_EQ(a.get("RaceSocketCtrl connected"), "true");
    std::string records = backend.records("30001");
    EXPECT_NE(records.find("\"deviceType\":1"), std::string::npos) << records;
    EXPECT_NE(records.find("\"sumMileage\":\"0.3\""), std::string::npos) << records;
    // B owns the room now on both remaining modules and drives the pace riders for both.
    auto ownersB = all(b, "pkInit houseOwner"), ownersC = all(c, "pkInit houseOwner");
    ASSERT_EQ(ownersB.size(), 2u) << all3;
    ASSERT_EQ(ownersC.size(), 3u) << all3;
    EXPECT_EQ(ownersB[1], idB);
    EXPECT_EQ(ownersC[1], idB);
    EXPECT_EQ(all(b, "pkInit RealPersionId").at(0), idB + "," + idC);
    // A's marker left C's map with A, then B's with B: the pace riders' and C's own stay.
    EXPECT_EQ(all(c, "MapTexture markers").at(0), "2,2,2,1") << all3;
    EXPECT_EQ(all(c, "MapTexture markers").at(1), "2,2,1") << all3;
    auto pb = all(b, "pkInit paceSpeeds"), pc = all(c, "pkInit paceSpeeds");
    ASSERT_EQ(pb.size(), 4u);
    ASSERT_EQ(pc.size(), 10u);
    EXPECT_GE(sameAt(pb, pc), 2) << all3;
    // B left too: C is alone among real riders, closed the link and rides on, owning the room.
    EXPECT_EQ(c.get("RaceSocketCtrl connected"), "false") << all3;
    EXPECT_EQ(ownersC[2], idC);
    EXPECT_EQ(c.get("ConfigP loadSceneName"), "bikePkRoom");
    EXPECT_EQ(c.get("pkInit canBeginGame"), "true");
    std::set<std::string> late(pc.begin() + 4, pc.end());
    EXPECT_GE(late.size(), 2u) << "C's pace riders should keep changing speed: " << all3;
}

TEST(PkProcesses, AWholeRaceAloneWithPaceRidersEndsInResultsAndGoesBackToTheLobby) {
    // One module in virtual time: the lobby is met on the wall clock, the race itself runs fast.
    test::Backend backend("pk-alone");
    std::string s = "call AppToOrvo obtainUserInfo 40001,Ann,http://127.0.0.1:" + std::to_string(backend.port()) +
                    "/avatars/3.jpg\nwait host loadSceneType 5\ncall AppToOrvo obtainSceneType 11\nadvance 5\nsettle 5\n"
                    "call room1 isCanjoinRoom\nsettle 5\n";
    // The waiting room fills and the race begins on the wall clock, where the room server's
    // answers come; the race itself runs in virtual time.
    s += "pace 45\nwait host gameBegin 30\nsettle 5\nget ConfigP socketId\nget pkInit canBeginGame\n";
    // The machine reports every 10 s, in case the field came after the first report.
    for (int i = 0; i < 12; ++i) s += "call AppToOrvo obtainBleData 100,12,1.5,80,0,0,0,0,0,0\nadvance 10\n";
    s += "get pkInit arrived\nget pkUI results\nget pkInit endRankPanel\ncall pkUI backToLobby\nsettle 5\nadvance 6\nsettle 5\nadvance 1\nsettle 5\nadvance 1\nsettle 5\n"
         "get ConfigP socketId\nget ConfigP loadSceneName\nquit\n";
    RideOutput r = test::runRide(s, "--headless --virtual-time --seed 7" + backend.flags());
    std::string out;
    for (auto& l : r.lines) out += l + "\n";
    ASSERT_EQ(r.exitCode, 0) << out;
    ASSERT_EQ(r.get("pkInit canBeginGame"), "true") << out;
    EXPECT_EQ(r.get("pkInit endRankPanel"), "true") << out;
    // Arrival order and race times: the rows list the arrivals as they came, times as m:ss.
    std::vector<std::string> arrivals;
    const std::string arrived = r.get("pkInit arrived");
    for (auto part : engine::text::split(arrived, ',')) arrivals.emplace_back(part);
    ASSERT_EQ(arrivals.size(), 5u) << out;
    const std::string me = all(r, "ConfigP socketId").at(0);
    EXPECT_EQ(arrivals[0].substr(0, arrivals[0].find('=')), me) << "the fastest rider arrives first: " << out;
    std::string rows = r.get("pkUI results");
    int last = -1;
    std::size_t from = 0;
    for (int i = 0; i < 5; ++i) {
        std::size_t to = rows.find(',', from);
        std::string row = rows.substr(from, to - from);
        from = to == std::string::npos ? rows.size() : to + 1;
        EXPECT_EQ(row.substr(0, row.find(' ')), std::to_string(i + 1)) << rows;
        int secs = std::stoi(arrivals[std::size_t(i)].substr(arrivals[std::size_t(i)].find('=') + 1));
        char want[16];
        std::snprintf(want, sizeof want, "%02d:%02d", secs / 60, secs % 60);
        EXPECT_EQ(row.substr(row.rfind(' ') + 1), want) << rows;
        EXPECT_GE(secs, last);
        last = secs;
    }
    EXPECT_EQ(rows.substr(0, 6), "1 Ann ") << rows;
    // Back in the lobby on a connection of its own, with the record at the web service.
    EXPECT_EQ(r.get("ConfigP loadSceneName"), "Lobby");
    EXPECT_NE(all(r, "ConfigP socketId").at(1), me) << out;
    std::string records = backend.records("40001");
    EXPECT_NE(records.find("\"deviceType\":1"), std::string::npos) << records;
    EXPECT_NE(records.find("\"sumMileage\":\"1.5\""), std::string::npos) << records;
}
