// The free ride against a scripted room server: what it sends, and what it keeps of what the
// room sends, whatever that is.
#include "engine/net/node_peer.hpp"
#include "engine/util/text.hpp"
#include "free_ride_fixture.hpp"
#include "room/race_socket_ctrl.hpp"

#include <chrono>
#include <thread>

using session::RaceConfig;
using test::FreeRideFixture;

namespace {

struct FreeRideRoom : FreeRideFixture {
    std::unique_ptr<ride_test::NodePeer> peer;
    const std::string nsp = "/sprite/roadRaceRoom";

    void SetUp() override {
        peer = std::make_unique<ride_test::NodePeer>("sio_server.js", std::vector<std::string>{});
        auto s = settings();
        s.deployment.roomServerUrl = "ws://127.0.0.1:" + std::to_string(peer->port());
        open("6", s);
        ASSERT_TRUE(until([this] { return count("success") == 1; }));
    }
    // Frames until the condition holds; the network needs wall time.
    bool until(const std::function<bool()>& done, double wallSeconds = 10) { return m->framesUntil(done, wallSeconds); }
    void emit(const std::string& event, const std::string& json) { peer->send("emit " + nsp + " " + event + " " + json); }
    // The payload of the next event of that name the module sent.
    std::string sent(const std::string& event) {
        std::optional<std::string> line;
        until([&] {
            line = peer->readLine(std::chrono::milliseconds(5));
            return line && line->rfind("event " + nsp + " " + event + " ", 0) == 0;
        });
        return line && line->rfind("event " + nsp + " " + event + " ", 0) == 0 ? line->substr(line->find('{')) : "<not sent>";
    }
};

} // namespace

TEST_F(FreeRideRoom, TheRideStartsOnTheRoomsIdAnnouncesItselfAndReportsEveryPointTwoSeconds) {
    EXPECT_EQ(sent("requstStart"), R"({"nickName":"Ann"})") << engine::text::join(logs, std::string_view("\n"));
    EXPECT_EQ(init().Mycharacter, nullptr);
    emit("mySocketId", R"({"socketId":"me"})");
    const std::string own = R"({"currentPoint":"0","playerPath":")" + std::string("X") + R"(","socketId":"me","nickName":"Ann",)"
                            R"("avator":"http://127.0.0.1:9/ann.jpg","room":"bikeRoom1","watchType":"1","gameModel":"0"})";
    std::string announced = sent("otherInRoomModel_0");
    const double startedAt = m->world().time();
    std::string expected = own;
    expected.replace(expected.find('X'), 1, std::to_string(RaceConfig::coatsIndex));
    EXPECT_EQ(announced, expected);
    EXPECT_EQ(std::count(m->sent.begin(), m->sent.end(), "gameBegin"), 1);

    m->call("AppToOrvo", "obtainBleData", "20,5,1.5,60,0,0,0,0,0,0");
    std::string report = sent("sendPlayerTransform");
    EXPECT_NEAR(m->world().time() - startedAt, 2, 0.1);
    EXPECT_EQ(report.substr(0, report.find(",\"playerPath")), R"({"currentPoint":"0","speed":"20")");
    EXPECT_NE(report.find(R"("distance":"1.5","room":"bikeRoom1","nickName":"Ann")"), std::string::npos) << report;
    sent("sendPlayerTransform");
    EXPECT_NEAR(m->world().time() - startedAt, 3.2, 0.1);

    // A reconnect: the room names a new id; the rider is announced again under it, the host hears nothing.
    emit("mySocketId", R"({"socketId":"me2"})");
    expected.replace(expected.find("\"me\""), 4, "\"me2\"");
    expected.replace(expected.find("\"watchType\":\"1\""), 15, "\"watchType\":\"0\"");   // the machine reads km now
    EXPECT_EQ(sent("otherInRoomModel_0"), expected);
    EXPECT_EQ(std::count(m->sent.begin(), m->sent.end(), "gameBegin"), 1);
    EXPECT_EQ(RaceConfig::socketId, "me2");
    ASSERT_NE(init().entryOf("me2"), nullptr);
}

TEST_F(FreeRideRoom, RecordsThatCannotMakeARiderAreDroppedBeforeTheirIdIsKept) {
    emit("mySocketId", R"({"socketId":"me"})");
    ASSERT_TRUE(until([this] { return init().Mycharacter != nullptr; }));
    auto model = [](const std::string& id, const std::string& path, const std::string& point) {
        return R"({"socketId":")" + id + R"(","gameModel":"0","currentPoint":)" + point + R"(,"playerPath":)" + path +
               R"(,"nickName":"N","watchType":"0","avator":""})";
    };
    emit("otherInRoomModel_0", model("p", "\"7\"", "\"0\""));      // no such route
    emit("otherInRoomModel_0", model("q", "\"1\"", "\"1.5\""));    // not a whole waypoint
    emit("otherInRoomModel_0", model("r", "\"1\"", "\"600\""));    // past the route's end
    emit("otherInRoomModel_0", R"({"socketId":"s","gameModel":"0"})");
    emit("obtainPlayerTransform", R"({"raceDataList":[{"socketId":"t","speed":"nan","distance":"1","gameModel":"0",)"
                                  R"("currentPoint":"3","playerPath":"2","nickName":"T","watchType":"0","avator":""}]})");
    ASSERT_TRUE(until([this] { return count("otherInRoomModel_0 of") + count("position report of") >= 5; }));
    EXPECT_EQ(count("otherInRoomModel_0 of 'p' dropped"), 1);
    EXPECT_EQ(count("position report of 't' dropped"), 1);
    EXPECT_EQ(get("FreeMotionInit", "PlayerSocketId"), "");
    // Good records of the same riders still create them, once however often they come.
    emit("otherInRoomModel_0", model("p", "\"3\"", "\"599\""));
    emit("otherInRoomModel_0", model("p", "\"3\"", "\"599\""));
    emit("obtainPlayerTransform", R"({"raceDataList":[{"socketId":"me","speed":"1","distance":"1"},{"socketId":"t","speed":"30",)"
                                  R"("distance":"1","gameModel":"1","currentPoint":"3","playerPath":"2","nickName":"T","watchType":"0","avator":""}]})");
    ASSERT_TRUE(until([this] { return rider("t") != nullptr && rider("p") != nullptr; }));
    m->seconds(0.5);
    EXPECT_EQ(get("FreeMotionInit", "PlayerSocketId"), "p,t");
    EXPECT_EQ(rider("t")->object().name, "Rower(Clone)");
    // A known rider's report with a speed that is not finite moves nothing.
    emit("obtainPlayerTransform", R"({"raceDataList":[{"socketId":"t","speed":"inf","distance":"2"}]})");
    ASSERT_TRUE(until([this] { return count("position report of 't' dropped") == 2; }));
    EXPECT_EQ(rider("t")->userSpeed, 0);
    // Whatever else comes, the frames go on: unknown ids, a record of a rider that left.
    emit("whoLeaveRace", R"({"socketId":"nobody"})");
    emit("whoLeaveRace", R"({"socketId":"p"})");
    emit("obtainPlayerTransform", R"({"raceDataList":[{"socketId":"p","speed":"5","distance":"2"}]})");
    emit("sendMessage", R"({"nickName":"Bo","message":"hi all"})");
    ASSERT_TRUE(until([] { return freeride::BarrageInputCtrl::Instance->shown().find("Bo : hi all") != std::string::npos; }));
    m->seconds(0.5);
    EXPECT_EQ(rider("p"), nullptr);
    EXPECT_EQ(init().entryOf("p"), nullptr);
    EXPECT_NE(rider("t"), nullptr);
}

TEST_F(FreeRideRoom, AChatFloodShowsOnlyTheNewestLinesTheScreenHolds) {
    // Every line once made an item of its own: a room flooding chat piled up a thousand on screen.
    const int lines = 1000;
    for (int i = 0; i < lines; ++i) emit("sendMessage", R"({"nickName":"Bo","message":"line )" + std::to_string(i) + R"("})");
    auto& chat = *freeride::BarrageInputCtrl::Instance;
    const std::string last = "Bo : line " + std::to_string(lines - 1);
    ASSERT_TRUE(until([&] {
        while (peer->pollLine()) {}   // the peer says every emit: its pipe must not fill
        return chat.shown().ends_with(last);
    }));
    const std::size_t most = freeride::BarrageInputCtrl::kMaxItems;
    const std::string onScreen = chat.shown();
    EXPECT_EQ(std::size_t(std::count(onScreen.begin(), onScreen.end(), '|')), most - 1) << onScreen;
    EXPECT_TRUE(onScreen.starts_with("Bo : line " + std::to_string(lines - most) + " | ")) << onScreen;
    EXPECT_EQ(chat.parent->childCount(), most);   // the older ones are gone, not hidden
    // The newest still fly their whole way across.
    m->seconds(1);
    EXPECT_TRUE(chat.shown().ends_with(last));
}

TEST_F(FreeRideRoom, PositionListsNamingEverNewRidersMakeNoMoreRidersThanARoomHolds) {
    emit("mySocketId", R"({"socketId":"me"})");
    ASSERT_TRUE(until([this] { return init().Mycharacter != nullptr; }));
    auto remoteEntries = [this] {
        std::size_t n = 0;
        for (auto* e : entries()) n += e && !e->isNpc && e->socketId != "me";
        return n;
    };
    // Lists of riders the room never announced, every one new, each riding: none is cleared.
    auto list = [](int from, int n) {
        std::string out = R"({"raceDataList":[)";
        for (int i = from; i < from + n; ++i)
            out += std::string(i > from ? "," : "") + R"({"socketId":"n)" + std::to_string(i) +
                   R"(","speed":"20","distance":"1","gameModel":"0","currentPoint":"3","playerPath":")" + std::to_string(i % 4) +
                   R"(","nickName":"N","watchType":"0","avator":""})";
        return out + "]}";
    };
    // One list a report period; each is through within a second of its arrival.
    const int lists = 8, perList = 40;
    for (int k = 0; k < lists; ++k) {
        emit("obtainPlayerTransform", list(k * perList, perList));
        ASSERT_TRUE(until([this] { return room::RaceSocketCtrl::Instance->waitingEntries() > 0; }));
        m->seconds(1.2);
    }
    ASSERT_TRUE(until([this] {
        while (peer->pollLine()) {}
        return count("the room names more riders") == 1;
    }));
    const std::size_t most = freeride::FreeMotionInit::kMaxRemoteRiders;
    EXPECT_EQ(init().remoteRiders(), most);
    EXPECT_EQ(remoteEntries(), most);
    EXPECT_EQ(init().PlayerSocketId.size(), most);
    EXPECT_EQ(count("the room names more riders"), 1);
    EXPECT_NE(rider("n0"), nullptr);
}

namespace {

// A position list entry with every member a new rider needs.
std::string entry(const std::string& id, const std::string& speed, const std::string& distance = "1", const std::string& watch = "0") {
    return R"({"socketId":")" + id + R"(","speed":")" + speed + R"(","distance":")" + distance +
           R"(","gameModel":"0","currentPoint":"3","playerPath":"1","nickName":"N)" + id + R"(","watchType":")" + watch + R"(","avator":""})";
}

} // namespace

// The room server restarts under a ride: the link comes back on a new connection, whose id the
// room names a moment later. Reports wait for it (sent before, they would list the ride under
// an id it cannot know yet), the own rider is never a remote rider under its old id or its new
// one, and its rank entry stays for the rest of the ride, clean-ups included.
TEST_F(FreeRideRoom, TheOwnRiderKeepsItsEntryAcrossAReconnectAndNeverRidesAsAnother) {
    emit("mySocketId", R"({"socketId":"me"})");
    ASSERT_TRUE(until([this] { return init().Mycharacter != nullptr; }));
    m->call("AppToOrvo", "obtainBleData", "20,5,1.5,60,0,0,0,0,0,0");
    sent("sendPlayerTransform");
    room::RaceSocketCtrl::Instance->emit("dropTransport", nlohmann::ordered_json::object());
    ASSERT_TRUE(until([this] { return count("success") == 2; }, 20));
    // The new connection is up, its id not yet named: no report goes out meanwhile. The start
    // requests of those seconds, in order with what else went out, say when to stop reading.
    const double upAt = m->world().time();
    ASSERT_TRUE(until([&] { return m->world().time() - upAt > 4; }));
    int reports = 0, asked = 0;
    while (asked < 3)
        if (auto l = peer->readLine(std::chrono::seconds(10))) {
            reports += l->rfind("event " + nsp + " sendPlayerTransform ", 0) == 0;
            asked += l->rfind("event " + nsp + " requstStart ", 0) == 0;
        } else {
            break;
        }
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(reports, 0);
    // The room lists the ride under both ids (the old one it kept, the new one it has seen),
    // then names the new one.
    emit("obtainPlayerTransform", R"({"raceDataList":[)" + entry("me", "20") + "," + entry("me2", "20") + "," + entry("x", "20") + "]}");
    ASSERT_TRUE(until([this] { return rider("x") != nullptr; }));
    emit("mySocketId", R"({"socketId":"me2"})");
    ASSERT_TRUE(until([this] { return RaceConfig::socketId == "me2"; }));
    sent("sendPlayerTransform");   // reports go on under the new id
    m->seconds(1.5);
    EXPECT_EQ(rider("me"), nullptr);
    EXPECT_EQ(rider("me2"), nullptr);
    auto own = [this] {
        int n = 0;
        for (auto* e : entries()) n += e && e->nickName && e->nickName->text == "Ann";
        return n;
    };
    EXPECT_EQ(own(), 1);
    ASSERT_NE(init().entryOf("me2"), nullptr);
    EXPECT_TRUE(init().entryOf("me2")->isOwn);
    // A list still on its way with the new id, and the clean-ups: the entry stays, ranked.
    emit("obtainPlayerTransform", R"({"raceDataList":[)" + entry("me2", "0") + "]}");
    m->seconds(95);
    EXPECT_EQ(own(), 1);
    EXPECT_EQ(rider("me2"), nullptr);
    EXPECT_NE(init().selfRank, 0);
}

// Copies of riders the room lost (a restart) kept their last speed for good: a copy with no
// report for a whole clean-up period goes like a stopped one, and comes back with its next
// report.
TEST_F(FreeRideRoom, ACopyUnreportedForAWholeCleanUpPeriodIsClearedAndComesBackWithItsNextReport) {
    emit("mySocketId", R"({"socketId":"me"})");
    ASSERT_TRUE(until([this] { return init().Mycharacter != nullptr; }));
    const double startedAt = m->world().time();
    // Created by one list, riding by the next.
    emit("obtainPlayerTransform", R"({"raceDataList":[)" + entry("g", "20") + "," + entry("h", "20") + "]}");
    ASSERT_TRUE(until([this] { return rider("g") && rider("h"); }));
    m->seconds(1.2);
    emit("obtainPlayerTransform", R"({"raceDataList":[)" + entry("g", "20") + "," + entry("h", "20") + "]}");
    ASSERT_TRUE(until([this] { return rider("g")->userSpeed == 20 && rider("h")->userSpeed == 20; }));
    m->seconds(startedAt + 31 - m->world().time());   // the first clean-up: both heard of within the period
    ASSERT_NE(rider("g"), nullptr);
    m->seconds(startedAt + 80 - m->world().time());
    emit("obtainPlayerTransform", R"({"raceDataList":[)" + entry("h", "20") + "]}");   // h reports, g is silent
    ASSERT_TRUE(until([&] { return rider("h") && rider("h")->lastHeard > startedAt + 79; }));
    m->seconds(startedAt + 91 - m->world().time());
    EXPECT_EQ(rider("g"), nullptr);
    EXPECT_EQ(init().entryOf("g"), nullptr);
    EXPECT_NE(rider("h"), nullptr);
    EXPECT_EQ(count("cleared silent rider g"), 1);
    emit("obtainPlayerTransform", R"({"raceDataList":[)" + entry("g", "20") + "]}");
    ASSERT_TRUE(until([this] { return rider("g") != nullptr; }));
}

// A rider announced before its first reading announces the default units; its reports name the
// units it rides in, and they hold: a metric rider's 100 km reads 100 to a metric viewer.
TEST_F(FreeRideRoom, ARidersUnitsComeWithItsReportsWhateverItsAnnounceSaid) {
    emit("mySocketId", R"({"socketId":"me"})");
    ASSERT_TRUE(until([this] { return init().Mycharacter != nullptr; }));
    m->call("AppToOrvo", "obtainBleData", "20,5,1.5,60,0,0,0,0,0,0");   // this viewer reads km
    emit("otherInRoomModel_0", R"({"socketId":"k","gameModel":"0","currentPoint":"0","playerPath":"2","nickName":"K",)"
                               R"("watchType":"1","avator":""})");
    ASSERT_TRUE(until([this] { return rider("k") != nullptr; }));
    emit("obtainPlayerTransform", R"({"raceDataList":[)" + entry("k", "20", "100", "0") + "]}");
    ASSERT_TRUE(until([this] { return init().entryOf("k")->userDistance->text != "00.00"; }));
    EXPECT_EQ(init().entryOf("k")->userDistance->text, "100");
    emit("obtainPlayerTransform", R"({"raceDataList":[)" + entry("k", "20", "62.14", "1") + "]}");
    ASSERT_TRUE(until([this] { return init().entryOf("k")->userDistance->text != "100"; }));
    EXPECT_EQ(init().entryOf("k")->userDistance->text, "100.06");
}

// What a hostile room may put in a list: entries that are no objects, ids as numbers, speeds
// below zero, distances at the float's end, and lists far longer than a room. The frames go on,
// a rider never rides backwards, and what waits is never more than the newest list.
TEST_F(FreeRideRoom, HostileListsMoveNoRiderBackwardsAndWaitNoLongerThanOneList) {
    emit("mySocketId", R"({"socketId":"me"})");
    ASSERT_TRUE(until([this] { return init().Mycharacter != nullptr; }));
    m->call("AppToOrvo", "obtainBleData", "20,5,1.5,60,0,0,0,0,0,0");
    emit("obtainPlayerTransform", R"({"raceDataList":[5,[],)" + entry("neg", "20") + "," + entry("far", "20") + "]}");
    ASSERT_TRUE(until([this] { return rider("neg") && rider("far"); }));
    std::string numeric = entry("7", "20");
    numeric.replace(numeric.find("\"7\""), 3, "7");   // the id as a JSON number
    emit("obtainPlayerTransform", R"({"raceDataList":[)" + entry("neg", "-50") + "," + entry("far", "20", "3e38", "1") + "," + numeric + "]}");
    ASSERT_TRUE(until([this] { return rider("7") != nullptr; }));
    m->seconds(1);
    EXPECT_EQ(rider("neg")->userSpeed, 0);
    EXPECT_EQ(rider("neg")->pathSpeed(), 0);
    EXPECT_EQ(init().entryOf("far")->userDistance->text, "0");   // past a float in this viewer's units
    // Two lists of 3000 in a row: the second replaces the first; all is through within a second.
    std::string big = R"({"raceDataList":[)";
    for (int i = 0; i < 3000; ++i) big += (i ? "," : "") + entry("b" + std::to_string(i), "20");
    big += "]}";
    emit("obtainPlayerTransform", big);
    emit("obtainPlayerTransform", big);
    std::size_t most = 0;
    until([&] {
        most = std::max(most, room::RaceSocketCtrl::Instance->waitingEntries());
        return count("the room names more riders") == 1 && room::RaceSocketCtrl::Instance->waitingEntries() == 0;
    });
    EXPECT_LE(most, 3000u);
    EXPECT_EQ(room::RaceSocketCtrl::Instance->waitingEntries(), 0u);
    EXPECT_EQ(init().remoteRiders(), freeride::FreeMotionInit::kMaxRemoteRiders);
}

// Smaller faults of what goes out and what is logged: a machine distance with its unit once
// stopped every report (the own entry could not read it); a speed the room would not pass on
// left the others showing a stale one; a peer whose waypoint is past this route's end wrote a
// line every report.
TEST_F(FreeRideRoom, ReportsGoOutWithAUnitAfterTheDistanceAndASpeedTheRoomPassesOnAndARefusedPeerIsLoggedOnce) {
    emit("mySocketId", R"({"socketId":"me"})");
    ASSERT_TRUE(until([this] { return init().Mycharacter != nullptr; }));
    m->call("AppToOrvo", "obtainBleData", "20,5,1.5 km,60,0,0,0,0,0,0");
    std::string report = sent("sendPlayerTransform");
    EXPECT_NE(report.find(R"("distance":"1.5 km")"), std::string::npos) << report;
    EXPECT_EQ(init().entryOf("me")->distance, 1.5);
    m->call("AppToOrvo", "obtainBleData", "1500,5,1.6 km,60,0,0,0,0,0,0");
    report = sent("sendPlayerTransform");
    EXPECT_NE(report.find(R"("speed":"300")"), std::string::npos) << report;
    m->call("AppToOrvo", "obtainBleData", "-4,5,1.6 km,60,0,0,0,0,0,0");
    report = sent("sendPlayerTransform");
    EXPECT_NE(report.find(R"("speed":"0")"), std::string::npos) << report;
    std::string beyond = entry("far", "20");
    beyond.replace(beyond.find(R"("currentPoint":"3")"), 18, R"("currentPoint":"999999")");
    for (int i = 0; i < 3; ++i) {   // each list through before the next
        const std::string marker = "m" + std::to_string(i);
        emit("obtainPlayerTransform", R"({"raceDataList":[)" + beyond + "," + entry(marker, "20") + "]}");
        ASSERT_TRUE(until([&] { return rider(marker) != nullptr; }));
    }
    EXPECT_EQ(count("position report of 'far' dropped"), 1);
}
