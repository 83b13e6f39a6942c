/*
 * Runs the room link, RaceSocketCtrl, against real servers in other processes and checks what it
 * asks, logs and passes on. The fixture holds one module run and keeps its log lines with their
 * times. Some tests connect to a full backend, others to a scripted peer that emits the events it
 * is told to. Recording targets register themselves as the global instances the link calls, so
 * their call lists show what came through and in which order. Nothing arrives unless frames run,
 * so a test sends, runs frames until a condition holds, and then compares.
 */
#include "engine/net/json_text.hpp"
#include "engine/net/node_peer.hpp"
#include "engine/net/socketio_client.hpp"
#include "engine/util/text.hpp"
#include "room/race_socket_ctrl.hpp"
#include "room/room_targets.hpp"
#include "session/process_records.hpp"
#include "support/backend.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using room::RaceSocketCtrl;
using session::ConfigP;
using session::RaceConfig;

namespace {

// A lobby and a head-to-head race that only record what the link hands them.
struct RecordingRooms : room::WaitingRoomTarget, room::LobbyTarget, room::HeadToHeadTarget {
    // One entry per call in order of arrival, the first word telling which method ran. Tests
    // compare whole lists, so an extra, missing or reordered call shows.
    std::vector<std::string> calls;
    // Must be built before events are emitted, since the link finds its targets through these
    // pointers. Only one can be in use at a time: a second would take over all three.
    RecordingRooms() { WaitingRoomTarget::Instance = this; LobbyTarget::Instance = this; HeadToHeadTarget::Instance = this; }
    // Clears the pointers because the recorder lives on a test's stack and would otherwise leave
    // them dangling.
    ~RecordingRooms() override { WaitingRoomTarget::Instance = nullptr; LobbyTarget::Instance = nullptr; HeadToHeadTarget::Instance = nullptr; }
    // A payload without an id is recorded as "?", which then fails the list comparison.
    void InstantiationPlayerSheet(const room::Json& p) override { calls.push_back("sheet " + p.value("socketId", "?")); }
    void showLobbyRoomPanel() override { calls.push_back("open"); }
    void changeBtnState(const room::Json& r) override { calls.push_back("room " + r.value("roomName", "?")); }
    void destroySheet(const std::string& id) override { calls.push_back("unsheet " + id); }
    void destroyWhoLeave(const std::string& id) override { calls.push_back("leave " + id); }
    void InstantiationPlayer(const room::Json& p) override { calls.push_back("rider " + p.value("socketId", "?")); }
    void obtainPlayerReadyState(const room::Json&, int n) override { calls.push_back("ready " + std::to_string(n)); }
    // Finishes without waiting, so a test sees the countdown begin but spends no module time on
    // it.
    engine::Task playCutDownAndBeginGame() override { calls.push_back("countdown"); co_return; }
    // memberText is used because the speed may come as a number: 31 on the wire is recorded as
    // "speed 31".
    void changeNpcSpeed(const room::Json& p) override { calls.push_back("speed " + engine::net::memberText(p, "speed")); }
};

struct Link : ::testing::Test {
    test::ModuleRun m;
    std::vector<std::pair<double, std::string>> logs;
    void SetUp() override {
        // Stamped with module time, not wall time, so that a test can work out how long ago a line
        // was logged in the same clock that drives the link's timers.
        m.world().log().addReceiver([this](std::string_view t, engine::LogLevel, std::string_view) { logs.emplace_back(m.world().time(), std::string(t)); });
    }
    RaceSocketCtrl& link() { return RaceSocketCtrl::ensure(m.world()); }
    // Frames until the condition holds; real network work needs wall time, so each frame also waits a little.
    bool until(const std::function<bool()>& done, double wallSeconds = 10) { return m.framesUntil(done, wallSeconds); }
    // Matches whole lines only: "success" inside a longer line does not count.
    int count(const std::string& text) const {
        int n = 0;
        for (auto& [t, l] : logs) n += l == text;
        return n;
    }
    // Gives -1 when the line was never logged, so callers first make sure that it was.
    double firstAt(const std::string& text) const {
        for (auto& [t, l] : logs) if (l == text) return t;
        return -1;
    }
    // The address and the scene are written before ConnectSocket because the link builds its
    // address from both.
    void connect(const std::string& base, const char* scene) {
        session::Deployed::roomServerBaseUrl = base;
        ConfigP::loadSceneName = scene;
        link().ConnectSocket();
    }
};

} // namespace

// A name beginning with "bike" is not enough for the road endpoint: "bikeRoom" gets it, while
// "bike1" gets the same one as the boat scene.
TEST_F(Link, EndpointsFollowTheSceneBeingOpened) {
    EXPECT_EQ(RaceSocketCtrl::endpointFor("Lobby"), "/sprite/PKRoom");
    EXPECT_EQ(RaceSocketCtrl::endpointFor("bikeRoom"), "/sprite/roadRaceRoom");
    EXPECT_EQ(RaceSocketCtrl::endpointFor("boatRoom"), "/sprite/boatRaceRoom");
    EXPECT_EQ(RaceSocketCtrl::endpointFor("bike1"), "/sprite/boatRaceRoom");
    // The lobby's scene code makes the link and writes its marker.
    m.call("AppToOrvo", "obtainSceneType", "11");
    EXPECT_NE(RaceSocketCtrl::Instance, nullptr);
    EXPECT_EQ(count("ss"), 1);
}

TEST_F(Link, TheHeadToHeadRoomGivesItsIdAndNeverStartsAFreeRide) {
    test::Backend backend("link-pk");
    connect(backend.room(), "Lobby");
    EXPECT_EQ(link().socketIO->address(), backend.room() + "/sprite/PKRoom");
    // "5666s" is what stands in ConfigP until the server has given an id, so any other value means
    // that the id arrived.
    ASSERT_TRUE(until([] { return ConfigP::socketId != "5666s"; }));
    EXPECT_EQ(count("success"), 1);
    // Asked once a second from a second after "connect", never answered here.
    // Asked a second after "connect" and every second after that.
    double connectedAt = firstAt("success");
    // Stops at 0.95 s after "success", just short of the first request. The time already spent
    // waiting for the id is taken off: if that was 0.2 s, this runs 0.75 s.
    m.seconds(1.0 - (m.world().time() - connectedAt) - 0.05);
    EXPECT_EQ(link().requestsSent, 0);
    // Moves from 0.95 s to 1.05 s, across the first request.
    m.seconds(0.1);
    EXPECT_EQ(link().requestsSent, 1);
    // Reaches 3.05 s, so the requests at 2 s and 3 s are added to the first: three in all.
    m.seconds(2);
    EXPECT_EQ(link().requestsSent, 3);
    // This room's id goes to ConfigP only. RaceConfig keeps its "123", which a free ride's answer
    // would have replaced.
    EXPECT_EQ(RaceConfig::socketId, "123");

    // A second connection: a fresh handler table, one timer.
    link().ConnectSocket();
    // Connecting again must not add to the old table. The number is exact, so it has to change
    // with the set of events the link handles.
    EXPECT_EQ(link().socketIO->handlerCount(), 20u);
    ASSERT_TRUE(until([this] { return count("success") == 2; }));
    int before = link().requestsSent;
    // The extra hundredth lets the third request fall inside the span. A timer left over from the
    // first connection would double the count to six.
    m.seconds(3.01);
    EXPECT_EQ(link().requestsSent - before, 3);
}

TEST_F(Link, AFreeRideRoomAnswersTheStartRequestAndTheRequestsStop) {
    test::Backend backend("link-road");
    connect(backend.room(), "bikeRoom");
    EXPECT_EQ(link().socketIO->address(), backend.room() + "/sprite/roadRaceRoom");
    // RaceConfig's id changes from "123" when the server answers the start request, so this waits
    // for the answer.
    ASSERT_TRUE(until([] { return RaceConfig::socketId != "123"; }));
    int sent = link().requestsSent;
    EXPECT_GE(sent, 1);
    // A zero handle means that no request timer is running.
    EXPECT_EQ(link().requstStartTimer, 0u);
    // Long enough for about five more requests if the timer had survived the answer.
    m.seconds(5);
    EXPECT_EQ(link().requestsSent, sent);
}

TEST_F(Link, LosingTheServerOnlyLogsAndTheLinkComesBack) {
    auto backend = std::make_unique<test::Backend>("link-drop");
    // Read now because the backend is gone by the time its successor needs the same port.
    int port = backend->port();
    connect(backend->room(), "Lobby");
    ASSERT_TRUE(until([] { return ConfigP::socketId != "5666s"; }));
    std::string id = ConfigP::socketId;
    backend.reset();   // killed
    ASSERT_TRUE(until([this] { return count("断开") == 1; }));
    // Losing the connection must not clear the id or change the scene.
    EXPECT_EQ(ConfigP::socketId, id);
    EXPECT_EQ(ConfigP::loadSceneName, "Lobby");
    // The server comes back on the same port: the client finds it by itself.
    ride_test::NodePeer again(std::string(RIDE_SOURCE_DIR) + "/services/bin/server.js",
                              {"--port", std::to_string(port), "--data", test::scratchDir("link-drop2").string()},
                              "listening http://127.0.0.1:");
    // Allows more wall time than usual, as the client has to find the new server through its own
    // retries.
    ASSERT_TRUE(until([this] { return count("success") == 2; }, 20));
    ASSERT_TRUE(until([&] { return ConfigP::socketId != id; }));
}

TEST_F(Link, PayloadsAreReadLenientlyAndListsMustBeText) {
    ride_test::NodePeer peer("sio_server.js", {});
    RecordingRooms rooms;
    connect("ws://127.0.0.1:" + std::to_string(peer.port()), "Lobby");
    ASSERT_TRUE(until([this] { return count("success") == 1; }));
    const std::string nsp = "/sprite/PKRoom";
    // The first three open the room, so text counts as true whatever its case; false and "no"
    // record nothing.
    for (const char* canJoin : {"true", "\"true\"", "\"True\"", "false", "\"no\""})
        peer.send("emit " + nsp + " pkCanJoin {\"canJoin\":" + std::string(canJoin) + "}");
    peer.send("emit " + nsp + R"( pkRoomUsersInfo {"data":[{"socketId":"a"}]})");               // refused: not text
    peer.send("emit " + nsp + R"( pkRoomUsersInfo {"data":"[{\"socketId\":\"b\"},{\"socketId\":\"c\"}]"})");
    // Each entry of the list makes one call that carries the length of the list, hence "ready 2"
    // twice.
    peer.send("emit " + nsp + R"( pkRoomPlayerUsersInfo {"data":"[{\"isReady\":true},{\"isReady\":\"False\"}]"})");
    peer.send("emit " + nsp + R"( playerJoinRoom {"socketId":"d","nickName":"D"})");
    peer.send("emit " + nsp + R"( changeNpcSpeed {"socketId":"npc-1","speed":31})");
    peer.send("emit " + nsp + R"( gameBegin {})");
    // Ten is 3 opens, 2 riders, 2 ready states, a sheet, a speed and the countdown. The
    // countdown's event is sent last, so the refused list has been handled by then.
    ASSERT_TRUE(until([&] { return rooms.calls.size() >= 10; }));
    EXPECT_EQ(rooms.calls, (std::vector<std::string>{"open", "open", "open", "rider b", "rider c", "ready 2", "ready 2", "sheet d",
                                                      "speed 31", "countdown"}));

    // Outbound members are strings, in the order written.
    link().emit("otherInRoomModel_0", {{"currentPoint", 0}, {"playerPath", 2}, {"socketId", "me"}});
    auto line = peer.waitForLine("event " + nsp + " otherInRoomModel_0");
    ASSERT_TRUE(line.has_value());
    // Cuts off the peer's prefix and compares the JSON as text, which shows that the numbers 0 and
    // 2 went out quoted.
    EXPECT_EQ(line->substr(line->find('{')), R"({"currentPoint":"0","playerPath":"2","socketId":"me"})");
}

TEST_F(Link, EnteringTheLobbyTwiceLeavesOneHandlerPerEvent) {
    ride_test::NodePeer peer("sio_server.js", {});
    RecordingRooms rooms;
    connect("ws://127.0.0.1:" + std::to_string(peer.port()), "Lobby");
    ASSERT_TRUE(until([this] { return count("success") == 1; }));
    link().ConnectSocket();
    ASSERT_TRUE(until([this] { return count("success") == 2; }));
    peer.send("emit /sprite/PKRoom playerJoinRoom {\"socketId\":\"x\"}");
    ASSERT_TRUE(until([&] { return !rooms.calls.empty(); }));
    // Gives a second handler, had one been left from the first connection, time to record the
    // sheet again.
    m.seconds(0.5);
    EXPECT_EQ(rooms.calls, std::vector<std::string>{"sheet x"});
    // A leaving player is handed to the lobby only while the lobby is the scene.
    peer.send("emit /sprite/PKRoom playerLeaveRoom {\"socketId\":\"x\"}");
    ASSERT_TRUE(until([&] { return rooms.calls.size() == 2; }));
    EXPECT_EQ(rooms.calls.back(), "unsheet x");
    EXPECT_EQ(rooms.currentRoomPlayerCount, 0);   // never below the sheets shown
    ConfigP::loadSceneName = "bikeRoom";
    peer.send("emit /sprite/PKRoom playerLeaveRoom {\"socketId\":\"y\"}");
    m.seconds(0.3);
    // The condition never holds, so this simply runs frames for 0.3 s of wall time. Module seconds
    // can pass faster than the network delivers, and a call that must not come cannot be waited
    // for.
    until([] { return false; }, 0.3);
    EXPECT_EQ(rooms.calls.size(), 2u);
}

namespace {
struct RecordingFreeRide : room::FreeRideTarget, room::RankTarget, room::FreeRideScreenTarget, room::ChatTarget {
    // Held by reference for its clock, so the world must outlive the recorder. The fixture's
    // module does, as the recorder is a local of the test body.
    engine::World& w;
    std::vector<std::pair<double, std::string>> calls;
    // The answer given by dmIsClosed; a test sets it to shut the chat midway.
    bool closed = false;
    explicit RecordingFreeRide(engine::World& world) : w(world) {
        FreeRideTarget::Instance = this; RankTarget::Instance = this; FreeRideScreenTarget::Instance = this; ChatTarget::Instance = this;
    }
    ~RecordingFreeRide() override {
        FreeRideTarget::Instance = nullptr; RankTarget::Instance = nullptr; FreeRideScreenTarget::Instance = nullptr; ChatTarget::Instance = nullptr;
    }
    // Keeps the module time with each call, so that the spacing between calls can be checked as
    // well as their order.
    void note(std::string s) { calls.emplace_back(w.time(), std::move(s)); }
    void gameModelStart() override { note("start"); }
    void InstantiationRealPlayer(const room::Json& p) override { note("create " + engine::net::memberText(p, "socketId")); }
    void destroyRealPlayers(const std::string& id) override { note("destroy " + id); }
    // Records that name a rider "bad" are refused, so the link's check can be seen.
    std::string unusableRecord(const room::Json& p) const override { return p.contains("socketId") && p["socketId"] == "bad" ? "bad rider" : ""; }
    // A text is the reason for refusing the report and an empty one accepts it. contains is asked
    // first because indexing a const JSON object needs a key that is present.
    std::string unusableReport(const room::Json& p) const override { return p.contains("speed") && p["speed"] == "NaN" ? "bad speed" : ""; }
    void destroyPlayer(const std::string& id) override { note("unrank " + id); }
    void changeNetPlayerPosition(const room::Json& e) override { note("move " + engine::net::memberText(e, "socketId")); }
    void changePlayerPanelInfo(const room::Json& e) override { note("panel " + engine::net::memberText(e, "distance")); }
    bool dmIsClosed() const override { return closed; }
    void CreateItem(const std::string& text) override { note("chat " + text); }
};
}

TEST_F(Link, FreeRideReportsCreateEachRiderOnceAndSpreadTheirEntriesOverTheNextSecond) {
    ride_test::NodePeer peer("sio_server.js", {});
    RecordingFreeRide ride(m.world());
    connect("ws://127.0.0.1:" + std::to_string(peer.port()), "boatRoom");
    ASSERT_TRUE(until([this] { return count("success") == 1; }));
    const std::string nsp = "/sprite/boatRaceRoom";
    // The own id comes first so that the link can later tell its own entry in the list from the
    // other riders.
    peer.send("emit " + nsp + R"( mySocketId {"socketId":"me"})");
    peer.send("emit " + nsp + R"( otherInRoomModel_0 {"socketId":"B","gameModel":"1"})");
    // Sent twice on purpose: the second must not create B again.
    peer.send("emit " + nsp + R"( otherInRoomModel_0 {"socketId":"B","gameModel":"1"})");
    ASSERT_TRUE(until([&] { return ride.calls.size() >= 2; }));
    EXPECT_EQ(RaceConfig::socketId, "me");
    peer.send("emit " + nsp + R"( obtainPlayerTransform {"raceDataList":[{"socketId":"me","speed":"9","distance":"1"},)"
                              R"({"socketId":"A","speed":"8","distance":"2"},{"socketId":"B","speed":7.5,"distance":"3.5"}]})");
    peer.send("emit " + nsp + R"( obtainPlayerTransform {"raceDataList":[]})");
    // The five are start, create B, create A, move B and B's panel. A is new, so its entry only
    // creates it; B is known, so its entry moves it; the own entry records nothing.
    ASSERT_TRUE(until([&] { return ride.calls.size() >= 5; }));
    m.seconds(0.5);
    std::vector<std::string> names;
    for (auto& [t, c] : ride.calls) names.push_back(c);
    EXPECT_EQ(names, (std::vector<std::string>{"start", "create B", "create A", "move B", "panel 3.5"}));
    // Entry i of n is due i/n of a second after the list came: the own entry's slot first, A a
    // third of a second later, B two thirds; the empty list after it changes nothing.
    EXPECT_NEAR(ride.calls[3].first - ride.calls[2].first, 1.0 / 3, 1.0 / 60 + 1e-9);

    peer.send("emit " + nsp + R"( whoLeaveRace {"socketId":"A"})");
    peer.send("emit " + nsp + R"( sendMessage {"nickName":"Ann","message":"hi"})");
    ASSERT_TRUE(until([&] { return ride.calls.size() >= 8; }));
    EXPECT_EQ(ride.calls[5].second, "destroy A");
    EXPECT_EQ(ride.calls[6].second, "unrank A");
    EXPECT_EQ(ride.calls[7].second, "chat Ann : hi");
    ride.closed = true;
    peer.send("emit " + nsp + R"( sendMessage {"nickName":"Ann","message":"again"})");
    // Sent after the chat line so that its disconnect marks the point where that line has been
    // handled; the count of 8 then shows that the closed chat took nothing.
    peer.send("emit " + nsp + R"( raceWillClose {})");
    ASSERT_TRUE(until([this] { return count("断开") == 1; }));
    EXPECT_EQ(ride.calls.size(), 8u);
}

TEST_F(Link, AHostileServerCannotDropARoomEventOverOneNicknameNorCrashTheModuleNorRaiseTheClientsOwnEvents) {
    ride_test::NodePeer peer("sio_server.js", {});
    RecordingFreeRide ride(m.world());
    RecordingRooms rooms;
    connect("ws://127.0.0.1:" + std::to_string(peer.port()), "boatRoom");
    ASSERT_TRUE(until([this] { return count("success") == 1; }));
    const std::string nsp = "/sprite/boatRaceRoom";
    // Node writes a lone surrogate as the escape "\ud83d": one broken nickname, every rider kept.
    peer.send("emit " + nsp + R"( obtainPlayerTransform {"raceDataList":[{"socketId":"A","nickName":"\ud83d","distance":"1"},)"
                              R"({"socketId":"B","nickName":"x\udc00y","distance":"2"}]})");
    peer.send("emit " + nsp + R"( pkRoomUsersInfo {"data":"[{\"socketId\":\"c\",\"nickName\":\"\\ud83d\"}]"})");
    ASSERT_TRUE(until([&] { return ride.calls.size() >= 2 && !rooms.calls.empty(); }));
    EXPECT_EQ(ride.calls[0].second, "create A");
    EXPECT_EQ(rooms.calls, (std::vector<std::string>{"rider c"}));

    // A list entry nesting 200,000 arrays (a 400 KB frame) is refused as malformed, not copied.
    std::string deep = "42" + nsp + R"(,["obtainPlayerTransform",{"raceDataList":[)" + std::string(200000, '[') +
                       std::string(200000, ']') + "]}]";
    // Sent raw, as a finished packet with its own "42" and namespace.
    peer.send("raw " + nsp + " " + deep);
    // The server's events named like the client's own are dropped: no second "success", no restarted timer.
    const double requestsBefore = link().requestsSent;
    peer.send("raw " + nsp + " 42" + nsp + R"(,["connect"])");
    peer.send("raw " + nsp + " 42" + nsp + R"(,["disconnect","transport close"])");
    // Follows the forged events on the same connection, so once its "start" is recorded they have
    // been dealt with.
    peer.send("emit " + nsp + R"( mySocketId {"socketId":"me"})");
    ASSERT_TRUE(until([&] { return ride.calls.size() >= 3; }));
    EXPECT_EQ(ride.calls.back().second, "start");
    EXPECT_EQ(count("success"), 1);
    EXPECT_EQ(count("断开"), 0);
    // The own id stopped the timer, and a forged "connect" that got through would have set it
    // going again.
    EXPECT_EQ(link().requstStartTimer, 0u);
    // One more is allowed because a request may fall due before the own id arrives.
    EXPECT_LE(link().requestsSent, requestsBefore + 1);
    int refused = 0;
    for (auto& [t, l] : logs) refused += l.find("nested deeper than 64") != std::string::npos;
    EXPECT_EQ(refused, 1);
    std::vector<std::string> names;
    for (auto& [t, c] : ride.calls) names.push_back(c);
    std::sort(names.begin(), names.end());   // B's turn and the start may come either way round
    EXPECT_EQ(names, (std::vector<std::string>{"create A", "create B", "start"}));
}

TEST_F(Link, EveryRoomEventNameGoesIntoTheLogAndItsFileOnceAndThenInOneSummaryAWindowWithoutItsPayload) {
    ride_test::NodePeer peer("sio_server.js", {});
    RecordingFreeRide ride(m.world());
    connect("ws://127.0.0.1:" + std::to_string(peer.port()), "bikeRoom");
    ASSERT_TRUE(until([this] { return count("success") == 1; }));
    const std::string nsp = "/sprite/roadRaceRoom";
    peer.send("emit " + nsp + R"( sendMessage {"nickName":"Ann","message":"my secret plan"})");
    link().socketIO->emit("flood", nlohmann::json{{"count", 500}});   // 500 "tick" events at once, then "flooded"
    // "flooded" comes after the ticks, so its log line shows that all of them were received.
    ASSERT_TRUE(until([this] {
        int done = 0;
        for (auto& [t, l] : logs) done += l.starts_with("room: got flooded (");
        return done == 1;
    }));
    // Searches by beginning, since the rest of a traffic line varies with sizes and counts.
    auto starting = [this](const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& [t, l] : logs) if (l.starts_with(prefix)) out.push_back(l);
        return out;
    };
    // The whole packet as it travels: the logged size includes the "42", the namespace and the
    // event name, not just the payload.
    const std::string chat = R"(42/sprite/roadRaceRoom,["sendMessage",{"nickName":"Ann","message":"my secret plan"}])";
    EXPECT_EQ(starting("room: got sendMessage"), std::vector<std::string>{"room: got sendMessage (" + std::to_string(chat.size()) + " bytes)"});
    EXPECT_EQ(starting("room: sent flood").size(), 1u);
    // The ticks: a line for the first, the rest summed up by the first event after the window
    // (the start requests go on once a second), or in two summaries if a window ended among them.
    m.seconds(2 * room::RoomTrafficLog::kWindowSeconds);
    const auto ticks = starting("room: got tick");
    ASSERT_GE(ticks.size(), 2u);
    ASSERT_LE(ticks.size(), 3u);
    long long events = 0;
    for (auto& l : ticks) {
        // A line without a comma stands for one event; a summary has its number after the comma,
        // where stoll stops at the first non-digit. One first line and a summary of 499 make 500.
        auto more = l.find(", ");
        events += more == std::string::npos ? 1 : std::stoll(l.substr(more + 2));
    }
    EXPECT_EQ(events, 500) << engine::text::join(ticks, std::string_view("\n"));
    // Asked once a second, said at most once a window.
    const int windows = int(m.world().time() / room::RoomTrafficLog::kWindowSeconds) + 1;
    // Makes sure that enough requests went out for the limit on their log lines to mean something.
    EXPECT_GE(link().requestsSent, 10);
    EXPECT_LE(int(starting("room: sent requstStart").size()), windows + 1);
    for (auto& [t, l] : logs) EXPECT_EQ(l.find("secret"), std::string::npos) << l;

    // The log mirror's file holds them too.
    std::ifstream file(std::filesystem::path(m.rt.settings().dataDir) / "outLog.txt");
    const std::string written{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(written.find("room: got sendMessage ("), std::string::npos) << written;
    EXPECT_NE(written.find("room: got tick, "), std::string::npos) << written;
}
