// The head-to-head race against a scripted room server: the field from the participant list,
// the ready handshake and the start, telemetry and speed reports, pace riders, checkpoints,
// arrivals, the live ranking, participants leaving and the results.
#include "pk/pk_bike_man_ctrl.hpp"
#include "pk/pk_init.hpp"
#include "pk/pk_rank_item.hpp"
#include "pk/pk_ui.hpp"
#include "pk_fixture.hpp"

#include "engine/anim/animator.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/physics/physics.hpp"

using pk::pkInit;
using session::ConfigP;
using test::PkRoom;

namespace {

nlohmann::json participant(const std::string& id, bool npc) {
    return {{"socketId", id}, {"isNpc", npc ? "true" : "false"}, {"nickName", "N" + id}, {"accountId", "a" + id},
            {"avatar", "http://127.0.0.1:1/" + id + ".jpg"}};
}

struct Race : PkRoom {
    using PkRoom::PkRoom;
    void SetUp() override {
        PkRoom::SetUp();
        // The lobby's connection, then the race on it.
        ConfigP::loadSceneName = "Lobby";
        room::RaceSocketCtrl::ensure(m.world()).ConnectSocket();
        ASSERT_TRUE(until([this] { return linkConnected(); }));
        ConfigP::socketId = "me";
        ConfigP::pkRoomName = "room1";
        ConfigP::loadSceneName = "bikePkRoom";
        m.world().loadScene("bikePkRoom");
        m.frames(1);
        sceneStart = m.world().time();
        ASSERT_NE(pkInit::Instance, nullptr);
    }
    double sceneStart = 0;
    void at(double sinceStart) { m.seconds(sceneStart + sinceStart - m.world().time()); }
    std::string get(std::string_view field) { return m.get("pkInit", field); }
    std::string ui(std::string_view field) { return m.get("pkUI", field); }
    // A field of five: pace rider, me, other, pace, pace.
    void field(const std::vector<nlohmann::json>& list) {
        emit("pkRoomUsersInfo", listPayload(list));
    }
    void standardField() {
        field({participant("npc-a", true), participant("me", false), participant("other", false), participant("npc-b", true),
               participant("npc-c", true)});
    }
    pk::pkBikeManCtrl* rider(const std::string& id) {
        auto* p = pkInit::Instance;
        for (std::size_t i = 0; p && i < p->PlayerBox->childCount(); ++i)
            if (auto* r = p->PlayerBox->child(i)->get<pk::pkBikeManCtrl>(); r && r->socketId == id) return r;
        return nullptr;
    }
    void begin() {
        emit("gameBegin", {{"roomName", "room1"}});
        m.seconds(3.05);
        ASSERT_EQ(get("canBeginGame"), "true");
    }
    // Trigger volumes of the course by name.
    engine::Object& volume(const std::string& name) { return *m.world().findByName(name); }
    // The rider passes the rest of the course's checkpoints, in order.
    void passTheCourse(pk::pkBikeManCtrl* r) {
        for (int k = r->crossRankPanle + 1; k <= pkInit::Instance->courseCheckpoints; ++k) r->onTriggerEnter(volume("RankCheckPoint" + std::to_string(k)));
    }
};

} // namespace

TEST_F(Race, TheFieldFollowsTheListAndTheFirstRealParticipantOwnsTheRoom) {
    ASSERT_TRUE(until([this] { return count("roomUsers") == 1; }));
    EXPECT_EQ(of("roomUsers").at(0).raw, R"({"socketId":"me","roomName":"room1"})");
    standardField();
    EXPECT_EQ(get("participants"), "npc-a,me,other,npc-b,npc-c");
    EXPECT_EQ(get("houseOwner"), "me");
    EXPECT_EQ(get("RealPersionId"), "me,other");
    EXPECT_EQ(get("isCreatePlayers"), "5");
    EXPECT_EQ(get("ranking"), "npc-a,me,other,npc-b,npc-c");
    ASSERT_TRUE(until([this] { return count("imReady") == 1; }));
    EXPECT_EQ(of("imReady")[0].raw, R"({"socketId":"me","roomName":"room1"})");
    EXPECT_TRUE(rider("npc-a")->isReady);
    EXPECT_FALSE(rider("other")->isReady);
    // A sixth participant has no lane: refused whole, and nothing after it is made.
    field({participant("late", false)});
    EXPECT_EQ(get("participants"), "npc-a,me,other,npc-b,npc-c");
}

TEST_F(Race, OnlyTheOwnerAsksForTheStartAndOnlyWhenOneReplyListsEveryoneReady) {
    field({participant("npc-a", true), participant("me", false), participant("npc-b", true)});
    auto ready = [](std::initializer_list<bool> v) {
        nlohmann::json a = nlohmann::json::array();
        for (bool b : v) a.push_back({{"socketId", "x"}, {"isReady", b ? "true" : "false"}});
        return PkRoom::listPayload(a);
    };
    emit("pkRoomPlayerUsersInfo", ready({true, true, false, true, true}));
    EXPECT_EQ(count("PKBegin"), 0);
    emit("pkRoomPlayerUsersInfo", ready({true, true, true, true, true}));
    ASSERT_TRUE(until([this] { return count("PKBegin") == 1; }));
    // The owner stops polling and waiting: without "gameBegin" it does not begin.
    int polls = count("obtainPKRoomPlayersInfo");
    m.seconds(15);
    settle();
    EXPECT_EQ(count("obtainPKRoomPlayersInfo"), polls);
    EXPECT_EQ(get("canBeginGame"), "false");
    begin();
}

TEST_F(Race, AModuleThatIsNotTheOwnerBeginsOnItsEleventhTickWithoutACountdown) {
    field({participant("npc-a", true), participant("other", false), participant("me", false)});
    EXPECT_EQ(get("houseOwner"), "other");
    emit("pkRoomPlayerUsersInfo", listPayload({{{"isReady", true}}, {{"isReady", true}}, {{"isReady", true}}}));
    EXPECT_EQ(count("PKBegin"), 0);
    m.sent.clear();
    at(10.9);
    EXPECT_EQ(get("canBeginGame"), "false");
    at(11.1);
    EXPECT_EQ(get("canBeginGame"), "true");
    EXPECT_EQ(m.sent, std::vector<std::string>{"gameBegin"});
    EXPECT_EQ(m.get("cutDown", ""), "inactive");
    EXPECT_FALSE(ui("StartTime").empty());
    EXPECT_EQ(m.world().findWithTag("MainCamera")->parent()->get<pk::pkBikeManCtrl>()->socketId, "me");
    EXPECT_EQ(m.world().findByName("BeginCamera"), nullptr);
    // A late "gameBegin" begins nothing twice.
    emit("gameBegin", {});
    m.seconds(3.1);
    EXPECT_EQ(m.sent, std::vector<std::string>{"gameBegin"});
}

TEST_F(Race, TelemetryCountsOnlyOnceTheRaceHasBegunAndGoesToTheRoom) {
    standardField();
    m.call("AppToOrvo", "obtainBleData", "20,5,0.3,60,120,0,0,0,0,0");
    settle();
    EXPECT_EQ(count("npcSpeed"), 0);
    EXPECT_EQ(ui("playerSpeed"), "0");
    begin();
    ConfigP::accountId = "10001";
    m.call("AppToOrvo", "obtainBleData", "20,5,0.3,60,120,0,0,0,0,0");
    EXPECT_EQ(get("selfSpeed"), "9");
    EXPECT_FLOAT_EQ(rider("me")->object().get<engine::Animator>()->getFloat("Speed"), 9);   // the scaled value
    EXPECT_EQ(ui("playerSpeed"), "20");
    EXPECT_EQ(ui("distance"), "0.3");
    EXPECT_EQ(ui("heartRateValue"), "120");
    EXPECT_EQ(ui("kmhUnit"), "Km/h");
    ASSERT_TRUE(until([this] {
        for (auto& s : of("npcSpeed")) if (s.payload.value("isNpc", "") == "false") return true;
        return false;
    }));
    for (auto& s : of("npcSpeed")) {
        if (s.payload.value("isNpc", "") != "false") continue;
        EXPECT_EQ(s.raw, R"({"socketId":"me","accountId":"10001","speed":"20","roomName":"room1","isNpc":"false"})");
    }
    // A malformed sample is ignored whole.
    m.call("AppToOrvo", "obtainBleData", "nan,5,0.9,60,120,0,0,0,0,0");
    m.call("AppToOrvo", "obtainBleData", "12,5,0.9");
    EXPECT_EQ(ui("distance"), "0.3");
    EXPECT_EQ(get("selfSpeed"), "9");
}

TEST_F(Race, TheOwnerDrawsThePaceRidersSpeedsAndRelayedSpeedsMoveTheirRiders) {
    standardField();
    m.seconds(2);
    settle();
    EXPECT_EQ(count("npcSpeed"), 0);   // nothing before the race
    begin();
    m.seconds(3);
    settle();
    std::map<std::string, int> perRider;
    for (auto& s : of("npcSpeed")) {
        if (s.payload.value("isNpc", "") != "True") continue;
        int v = std::stoi(s.payload.value("speed", "0"));
        EXPECT_GE(v, 25);
        EXPECT_LE(v, 39);
        ++perRider[s.payload.value("socketId", "")];
    }
    EXPECT_EQ(perRider.size(), 3u);
    for (auto& [id, n] : perRider) EXPECT_GE(n, 3) << id;
    // The other rider moves at its relayed speed: 30 x 0.45 on the path, 30 for the animation.
    emit("changeNpcSpeed", {{"socketId", "other"}, {"speed", "30"}});
    EXPECT_EQ(get("remoteSpeeds"), "other=13.5");
    EXPECT_FLOAT_EQ(rider("other")->object().get<engine::PathFollower>()->speed, 13.5f);
    emit("changeNpcSpeed", {{"socketId", "other"}, {"speed", "inf"}});
    emit("changeNpcSpeed", {{"speed", "31"}});
    emit("changeNpcSpeed", {{"socketId", "nobody"}, {"speed", "31"}});
    EXPECT_EQ(get("remoteSpeeds"), "other=13.5");
}

TEST_F(Race, ANonOwnerLeavesThePaceRidersToTheOwnersReports) {
    field({participant("other", false), participant("npc-a", true), participant("me", false)});
    begin();
    m.seconds(3);
    settle();
    EXPECT_EQ(count("npcSpeed"), 0);
    EXPECT_EQ(get("paceSpeeds"), "0");
    emit("changeNpcSpeed", {{"socketId", "npc-a"}, {"speed", "26"}});
    EXPECT_EQ(get("paceSpeeds"), "11.7");
    // The owner leaves: this module owns the room now, drives the pace rider, and, alone
    // among real participants, closes the link.
    emit("playerLeaveRoom", {{"socketId", "other"}});
    EXPECT_EQ(get("houseOwner"), "me");
    EXPECT_EQ(get("participants"), "npc-a,me");
    EXPECT_FALSE(linkConnected());
    bool drawn = false;
    for (int s = 0; s < 5 && !drawn; ++s) {
        m.seconds(1);
        drawn = get("paceSpeeds") != "11.7";
    }
    EXPECT_TRUE(drawn);
}

TEST_F(Race, CheckpointsArrivalsTheLiveRankingAndTheResults) {
    // Another module owns the room, so no pace rider moves on its own here.
    field({participant("npc-a", true), participant("other", false), participant("me", false), participant("npc-b", true),
           participant("npc-c", true)});
    begin();
    auto* me = rider("me");
    auto* other = rider("other");
    engine::Object& cp1 = volume("RankCheckPoint1");
    engine::Object& cp2 = volume("RankCheckPoint2");
    // Entering a checkpoint twice takes the count back where it was.
    me->onTriggerEnter(cp1);
    me->onTriggerEnter(cp2);
    me->onTriggerEnter(cp2);
    EXPECT_EQ(me->crossRankPanle, 1);
    other->onTriggerEnter(cp1);
    other->onTriggerEnter(cp2);
    rider("npc-c")->onTriggerEnter(cp1);
    // One pass a step: a climber moves up one place per step, a faller may drop several.
    pkInit::Instance->fixedUpdate();
    EXPECT_EQ(get("ranking"), "other,me,npc-a,npc-c,npc-b");
    pkInit::Instance->fixedUpdate();
    EXPECT_EQ(get("ranking"), "other,me,npc-c,npc-a,npc-b");

    // Arrivals in order, timed by the race clock; the line counts once.
    m.seconds(64);
    engine::Object& line = volume("beginPoint");
    for (const char* id : {"other", "me", "npc-a", "npc-b"}) passTheCourse(rider(id));
    other->onTriggerEnter(line);
    m.seconds(11);
    me->onTriggerEnter(line);
    me->onTriggerEnter(line);
    EXPECT_EQ(ui("tipsPanel"), "true");
    EXPECT_EQ(get("arrived").substr(0, 9), "other=65,");
    EXPECT_EQ(get("endRankPanel"), "false");
    rider("npc-a")->onTriggerEnter(line);
    rider("npc-b")->onTriggerEnter(line);
    // The last one leaves before arriving: it no longer holds the results back.
    emit("playerLeaveRoom", {{"socketId", "npc-c"}});
    m.frames(2);
    EXPECT_EQ(get("endRankPanel"), "true");
    EXPECT_EQ(get("pkComplete"), "true");
    std::string results = ui("results");
    EXPECT_EQ(results.substr(0, 24), "1 Nother 01:05,2 Nme 01:");
    EXPECT_EQ(m.get("Canvas/UIElements", ""), "inactive");
}

// A relayed speed below zero once rolled a rider back over the line behind it, which counted as
// its finish two seconds into the race: the rider stands, and the line counts only after the
// course's checkpoints.
TEST_F(Race, ARiderRolledBackOrOnTheLineEarlyHasNotFinished) {
    field({participant("other", false), participant("npc-a", true), participant("me", false)});
    begin();
    ASSERT_EQ(pkInit::Instance->courseCheckpoints, 5);
    emit("changeNpcSpeed", {{"socketId", "other"}, {"speed", "-30"}});
    EXPECT_EQ(get("remoteSpeeds"), "other=0");
    m.seconds(5);
    EXPECT_FALSE(rider("other")->isCompleteGame);
    rider("npc-a")->onTriggerEnter(volume("RankCheckPoint1"));
    rider("npc-a")->onTriggerEnter(volume("beginPoint"));
    EXPECT_FALSE(rider("npc-a")->isCompleteGame);
    EXPECT_EQ(get("arrived"), "");
    passTheCourse(rider("npc-a"));
    rider("npc-a")->onTriggerEnter(volume("beginPoint"));
    EXPECT_TRUE(rider("npc-a")->isCompleteGame);
    // The own speed goes out as the rider rides it, within what the room passes on.
    for (auto [reading, reported] : {std::pair{"-20", "0"}, std::pair{"1500", "300"}, std::pair{"25.5", "25.5"}}) {
        m.call("AppToOrvo", "obtainBleData", std::string(reading) + ",5,0.3,60,120,0,0,0,0,0");
        settle();
        ASSERT_FALSE(of("npcSpeed").empty());
        EXPECT_EQ(of("npcSpeed").back().payload.value("speed", ""), reported) << reading;
    }
    EXPECT_FLOAT_EQ(rider("me")->object().get<engine::PathFollower>()->speed, 25.5f * 0.45f);
}

// Four frames a second, and every rider far faster than a checkpoint is deep.
struct LowFrameRateRace : Race {
    static host::Settings fourFps() {
        host::Settings s = test::ModuleRun::defaults();
        s.fps = 4;
        return s;
    }
    LowFrameRateRace() : Race(fourFps()) {}
};

TEST_F(LowFrameRateRace, AFastRiderStillPassesEveryCheckpointAndTheFinish) {
    field({participant("other", false), participant("npc-a", true), participant("me", false)});
    begin();
    // 135 (the fastest reading a rider takes), 675 and 450 units a second: between 34 and 170
    // units a frame.
    emit("changeNpcSpeed", {{"socketId", "other"}, {"speed", "1500"}});
    emit("changeNpcSpeed", {{"socketId", "npc-a"}, {"speed", "1000"}});
    const std::vector<std::string> ids{"me", "other", "npc-a"};
    auto allArrived = [&] {
        for (auto& id : ids)
            if (!rider(id)->isCompleteGame) return false;
        return true;
    };
    for (int s = 0; s < 90 && !allArrived(); ++s) {
        m.call("AppToOrvo", "obtainBleData", "300,5,0.3,60,120,0,0,0,0,0");
        m.seconds(1);
    }
    for (auto& id : ids) {
        EXPECT_TRUE(rider(id)->isCompleteGame) << id << " never reached the finish";
        EXPECT_EQ(rider(id)->crossRankPanle, 5) << id;
    }
    EXPECT_EQ(get("arrived").substr(0, 6), "other=");
}

TEST(PkFormat, RaceTimesKeepCountingMinutesPastTheHour) {
    EXPECT_EQ(pkInit::formatSecond("75"), "01:15");
    EXPECT_EQ(pkInit::formatSecond("3725"), "62:05");
    EXPECT_EQ(pkInit::formatSecond("0"), "00:00");
    EXPECT_THROW(pkInit::formatSecond("x"), std::invalid_argument);
}

// The link drops mid-race and comes back on a new connection with a new id: the race keeps the
// id it was built with, so the module still knows its own rider, still owns the room and drives
// the pace riders, and never lists itself among the others.
TEST_F(Race, TheRaceKeepsItsOwnIdAcrossAReconnect) {
    standardField();
    begin();
    ASSERT_EQ(get("houseOwner"), "me");
    room::RaceSocketCtrl::Instance->emit("dropTransport", nlohmann::ordered_json::object());
    ASSERT_TRUE(until([this] { return connections == 2 && linkConnected(); }, 20));
    emit("socketId", {{"socketId", "me-again"}});
    EXPECT_EQ(ConfigP::socketId, "me");
    const std::size_t before = of("npcSpeed").size();
    m.seconds(3);
    settle();
    int pace = 0;
    auto all = of("npcSpeed");
    for (std::size_t i = before; i < all.size(); ++i) pace += all[i].payload.value("isNpc", "") == "True";
    EXPECT_GE(pace, 6);   // three pace riders, once a second each
    EXPECT_EQ(get("remoteSpeeds").find("me="), std::string::npos) << get("remoteSpeeds");
    passTheCourse(rider("me"));
    rider("me")->onTriggerEnter(volume("beginPoint"));
    EXPECT_EQ(ui("tipsPanel"), "true");
    EXPECT_EQ(ui("TipsContent"), "");
}
