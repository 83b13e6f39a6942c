// The race lobby against a scripted room server: room buttons, admission, the waiting room's
// sheets and requests, leaving, the free-ride rooms and the way back to the host.
#include "pk/lobby_ctrl.hpp"
#include "pk/pk_control_camera.hpp"
#include "pk/sheet_item.hpp"
#include "pk_fixture.hpp"

#include <algorithm>

using session::ConfigP;
using session::RaceConfig;
using test::PkRoom;

namespace {

nlohmann::json player(const std::string& id) {
    return {{"nickName", "N" + id}, {"socketId", id}, {"accountId", "a" + id}, {"avatar", "http://127.0.0.1:1/x.jpg"}};
}

struct Lobby : PkRoom {
    void SetUp() override {
        PkRoom::SetUp();
        openLobby();
    }
    std::string get(std::string_view target, std::string_view field) { return m.get(target, field); }
    // The first sheet: admitted with `others` already listed, the user last.
    void admit(int others) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < others; ++i) list.push_back(player("p" + std::to_string(i)));
        list.push_back(player("me"));
        emit("pkCanJoin", {{"canJoin", "true"}});
        emit("currentRoomPlayerInfo", listPayload(list));
    }
};

} // namespace

TEST_F(Lobby, RoomStatesColourTheMatchingButtonsOnly) {
    emit("pkRoomInfo", listPayload({{{"roomName", "room2"}, {"playerCount", "3"}, {"isAllowIn", "true"}},
                                    {{"roomName", "room3"}, {"playerCount", 5}, {"isAllowIn", false}},
                                    {{"roomName", "nowhere"}, {"playerCount", "1"}, {"isAllowIn", "false"}},
                                    {{"roomName", "room4"}, {"playerCount", "many"}, {"isAllowIn", "false"}}}));
    EXPECT_EQ(get("LobbyBroadMessage", "rooms"), "room1:0:true,room2:3:true,room3:5:false,room4:0:true");
    EXPECT_EQ(get("room2", "label"), "加入");
    EXPECT_EQ(get("room2", "colour"), "12,83,229");
    EXPECT_EQ(get("room3", "label"), "比赛中");
    EXPECT_EQ(get("room3", "colour"), "128,128,128");
    EXPECT_EQ(get("room4", "colour"), "12,83,229");   // a state that does not parse changes nothing

    // A grey button still asks; the room's name is kept before any answer.
    ConfigP::avatar = "http://127.0.0.1:1/me.jpg";
    ConfigP::accountId = "10001";
    ConfigP::nickName = "Ann";
    m.call("room3", "isCanjoinRoom");
    ASSERT_TRUE(until([this] { return count("isCanjoinRoom") == 1; }));
    EXPECT_EQ(ConfigP::pkRoomName, "room3");
    EXPECT_EQ(of("isCanjoinRoom")[0].raw, R"({"roomName":"room3","avatar":"http://127.0.0.1:1/me.jpg","accountId":"10001","nickName":"Ann"})");
    // A refusal shows nothing.
    emit("pkCanJoin", {{"canJoin", "false"}});
    EXPECT_EQ(get("pkControlCamera", "lobbyRoomPanel"), "false");
}

TEST_F(Lobby, TheFirstSheetAsksEverySixSecondsForARiderThenForTheRace) {
    ConfigP::pkRoomName = "room1";
    admit(2);
    EXPECT_EQ(get("pkControlCamera", "lobbyRoomPanel"), "true");
    EXPECT_EQ(get("pkControlCamera", "currentRoomPlayerCount"), "3");
    EXPECT_EQ(get("pkControlCamera", "sheets"), "p0,p1,me");
    // Not at once: 6 s after the first sheet, then every 6 s.
    auto* first = pk::pkControlCamera::Instance->RoomPlayerPanel->child(0)->get<pk::sheetItem>();
    m.seconds(5.9 - double(first->totalTime));
    EXPECT_EQ(count("giveOnePerson"), 0);
    m.seconds(0.2);
    ASSERT_TRUE(until([this] { return count("giveOnePerson") == 1; }, 2));
    EXPECT_EQ(of("giveOnePerson")[0].raw, R"({"roomName":"room1"})");
    emit("joinNpc", player("npc-1"));
    m.seconds(6);
    ASSERT_TRUE(until([this] { return count("giveOnePerson") == 2; }, 2));
    EXPECT_EQ(count("goPkScene"), 0);
    emit("joinNpc", player("npc-2"));   // five listed
    m.seconds(6);
    ASSERT_TRUE(until([this] { return count("goPkScene") == 1; }, 2));
    EXPECT_EQ(count("giveOnePerson"), 2);

    // The first sheet leaves: the next one goes on with the time it has.
    emit("playerLeaveRoom", {{"socketId", "p0"}});
    EXPECT_EQ(get("pkControlCamera", "sheets"), "p1,me,npc-1,npc-2");
    EXPECT_EQ(get("pkControlCamera", "currentRoomPlayerCount"), "4");
    m.seconds(6.1);
    ASSERT_TRUE(until([this] { return count("giveOnePerson") == 3; }, 2));
    // A leaver without a sheet lowers the count, but never below the sheets shown.
    emit("playerLeaveRoom", {{"socketId", "ghost"}});
    EXPECT_EQ(get("pkControlCamera", "currentRoomPlayerCount"), "4");
}

TEST_F(Lobby, LeavingTheWaitingRoomEmptiesItAndTheNextRoomCountsFromZero) {
    ConfigP::pkRoomName = "room2";
    admit(3);
    // A player that lacks a member ends the list there: counted, its sheet made up to the
    // missing member, nothing after it.
    emit("currentRoomPlayerInfo", listPayload({player("x"), {{"nickName", "broken"}}, player("y")}));
    EXPECT_EQ(get("pkControlCamera", "currentRoomPlayerCount"), "6");
    EXPECT_EQ(get("pkControlCamera", "sheets"), "p0,p1,p2,me,x,");
    m.call("pkControlCamera", "backToLobby");
    ASSERT_TRUE(until([this] { return count("leaveTheRoom") == 1; }));
    EXPECT_EQ(of("leaveTheRoom")[0].raw, R"({"roomName":"room2"})");
    EXPECT_EQ(get("pkControlCamera", "currentRoomPlayerCount"), "0");
    EXPECT_EQ(get("pkControlCamera", "sheets"), "");
    EXPECT_EQ(get("pkControlCamera", "lobbyRoomPanel"), "false");
    EXPECT_EQ(ConfigP::pkRoomName, "room2");
    admit(0);
    EXPECT_EQ(get("pkControlCamera", "currentRoomPlayerCount"), "1");
    m.seconds(6.1);
    ASSERT_TRUE(until([this] { return count("giveOnePerson") == 1; }, 2));
}

TEST_F(Lobby, OneConnectionPerVisitAndTheWayBackClosesItBeforeTellingTheHost) {
    // Both lobby controllers ask for the connection; it opens once.
    EXPECT_NE(pk::pkControlCamera::Instance, nullptr);
    EXPECT_NE(pk::LobbyCtrl::Instance, nullptr);
    settle();
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(m.get("RaceSocketCtrl", "handlers"), "20");
    EXPECT_EQ(RaceConfig::roomName, "Lobby");
    m.sent.clear();
    m.call("LobbyCtrl", "goToAPP");
    EXPECT_TRUE(peer.waitForLine("disconnect " + test::kPkNamespace).has_value());   // at once, before any frame
    m.seconds(0.45);
    EXPECT_TRUE(m.sent.empty());
    m.seconds(0.1);
    EXPECT_EQ(m.sent, std::vector<std::string>{"backToApp"});
    m.frames(2);
    EXPECT_EQ(pk::pkControlCamera::Instance, nullptr);   // the lobby has gone
    EXPECT_EQ(pk::LobbyCtrl::Instance, nullptr);
}

TEST_F(Lobby, ACrowdedFreeRideRoomShowsATipAndAQuietOneOpensTheFreeRide) {
    pk::LobbyCtrl::Instance->Room2Players = 81;
    m.call("LobbyCtrl", "JoinHome", "2");
    EXPECT_EQ(RaceConfig::roomName, "room2");
    EXPECT_EQ(m.get("LobbyCtrl", "LobbyTips"), "true");
    EXPECT_EQ(m.get("Canvas/LobbyTips/Text", ""), "active 房间拥挤，请使用其他房间");
    m.seconds(1.9);
    EXPECT_EQ(m.get("LobbyCtrl", "LobbyTips"), "true");
    m.seconds(0.2);
    EXPECT_EQ(m.get("LobbyCtrl", "LobbyTips"), "false");
    EXPECT_EQ(m.world().activeScene(), "Lobby");
    m.call("LobbyCtrl", "JoinHome", "5");   // no such room: nothing
    m.call("LobbyCtrl", "JoinHome", "x");
    EXPECT_EQ(RaceConfig::roomName, "room2");

    pk::LobbyCtrl::Instance->Room3Players = 80;
    m.call("LobbyCtrl", "JoinHome", "3");
    m.frames(1);
    EXPECT_EQ(m.world().activeScene(), "AppLoading");
    EXPECT_EQ(RaceConfig::roomName, "room3");
    EXPECT_EQ(ConfigP::loadSceneName, "bikeRoom");
    // The lobby's room connection does not follow into the free ride.
    EXPECT_TRUE(peer.waitForLine("disconnect " + test::kPkNamespace).has_value());
    m.seconds(8);
    EXPECT_EQ(m.world().activeScene(), "bikeRoom");
}

TEST_F(Lobby, TheBackgroundViewSettlesAtATenthOfADegreeAFrame) {
    m.seconds(10);
    EXPECT_NEAR(std::stof(m.get("pkControlCamera", "x")), 0.1f, 1e-3f);
}

// Room taps while the server has not answered the last one: the first tap asks and further ones
// ask nothing (one log line says why). The answer either way, a disconnect, leaving the room it
// admitted to, or five seconds without an answer let the next tap ask again.
namespace {
struct AdmissionCase {
    const char* name;
    std::function<void(Lobby&)> between;   // after the tap on room1
    const char* next;                      // the room tapped next, twice
    bool asks;                             // that tap asks the server
};
void PrintTo(const AdmissionCase& c, std::ostream* os) { *os << c.name; }
struct LobbyTaps : Lobby, ::testing::WithParamInterface<AdmissionCase> {};
const AdmissionCase kAdmissionCases[] = {
    {"AnotherRoom", [](Lobby&) {}, "room3", false},
    {"TheSameRoom", [](Lobby&) {}, "room1", false},
    {"JustBeforeTheWaitEnds", [](Lobby& t) { t.m.seconds(4.9); }, "room3", false},
    {"AfterTheWaitWithoutAnAnswer", [](Lobby& t) { t.m.seconds(5.1); }, "room3", true},
    {"AfterARefusal", [](Lobby& t) { t.emit("pkCanJoin", {{"canJoin", "false"}}); }, "room3", true},
    {"AfterAdmissionAndLeaving",
     [](Lobby& t) {
         t.admit(0);
         t.m.call("pkControlCamera", "backToLobby");
     },
     "room3", true},
    {"AfterADisconnect",
     [](Lobby& t) {
         t.peer.send("raw " + test::kPkNamespace + " 41" + test::kPkNamespace + ",");
         ASSERT_TRUE(t.until([&] { return std::count(t.logs.begin(), t.logs.end(), "断开") == 1; }));
     },
     "room3", true},
};
} // namespace

TEST_P(LobbyTaps, ARoomTapAsksOnlyWhenNoAdmissionIsUnanswered) {
    const AdmissionCase& c = GetParam();
    m.call("room1", "isCanjoinRoom");
    ASSERT_TRUE(until([this] { return count("isCanjoinRoom") == 1; }));
    c.between(*this);
    m.call(c.next, "isCanjoinRoom");
    m.call(c.next, "isCanjoinRoom");
    settle();
    EXPECT_EQ(ConfigP::pkRoomName, c.asks ? c.next : "room1");
    const auto ignored = std::count_if(logs.begin(), logs.end(), [](const std::string& l) {
        return l.starts_with("room tap on ") && l.find("ignored: the admission to 'room1' is not answered yet") != std::string::npos;
    });
    EXPECT_EQ(ignored, c.asks ? 0 : 1);
    if (linkConnected()) {
        // With nothing waiting the first of the two taps asks, as the first tap did, and the
        // second waits for its answer.
        ASSERT_TRUE(until([&] { return count("isCanjoinRoom") >= (c.asks ? 2 : 1); }, 2));
        settle();
        EXPECT_EQ(count("isCanjoinRoom"), c.asks ? 2 : 1);
        EXPECT_EQ(of("isCanjoinRoom").back().payload.value("roomName", ""), c.asks ? c.next : "room1");
    }
}
INSTANTIATE_TEST_SUITE_P(Lobby, LobbyTaps, ::testing::ValuesIn(kAdmissionCases),
                         [](const ::testing::TestParamInfo<AdmissionCase>& i) { return std::string(i.param.name); });

// A leave the lobby hears while no waiting room shows (a room the user left, a race it was not
// in) once took the count to -1: the next room of five counted four and kept asking for pace
// riders instead of the race. The count never goes below the sheets shown.
TEST_F(Lobby, ALeaveWithNoWaitingRoomShownDoesNotCountAgainstTheNextRoom) {
    ConfigP::pkRoomName = "room3";
    emit("playerLeaveRoom", {{"socketId", "someone"}});
    EXPECT_EQ(get("pkControlCamera", "currentRoomPlayerCount"), "0");
    admit(4);
    EXPECT_EQ(get("pkControlCamera", "currentRoomPlayerCount"), "5");
    m.seconds(6.1);
    ASSERT_TRUE(until([this] { return count("goPkScene") == 1; }, 2));
    EXPECT_EQ(count("giveOnePerson"), 0);
}
