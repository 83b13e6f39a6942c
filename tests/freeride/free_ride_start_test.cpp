// The free ride's start, its riders of every kind and the periodic clean-up, in this process.
#include "session/telemetry.hpp"
#include "free_ride_fixture.hpp"

#include <set>

using session::RaceConfig;
using test::FreeRideFixture;

namespace {
struct FreeRide : FreeRideFixture {};

const engine::image::Texture* outfit(const engine::Object& rider) {
    const engine::Material* m = freeride::outfitMaterial(rider);
    return m ? m->mainTexture.get() : nullptr;
}
}

TEST_F(FreeRide, TheSceneOpensWithPaceRidersAndTheRideStartsOnceOnTheRoomsAnswer) {
    open("15");
    EXPECT_EQ(RaceConfig::roomName, "bikeRoom1");   // runners share the bike riders' room
    EXPECT_EQ(RaceConfig::GameModel, 2);
    const int pace = paceRiders();
    EXPECT_GE(pace, 10);
    EXPECT_LE(pace, 21);
    std::set<std::string> names;
    for (auto* e : entries()) {
        names.insert(e->nickName->text);
        EXPECT_TRUE(e->isNpc);
        EXPECT_EQ(e->userDistance->text, "00.00");
        EXPECT_GE(e->distance, 0);
        EXPECT_LE(e->distance, 25.8);
    }
    EXPECT_EQ(int(names.size()), pace) << "two pace riders share a name";
    EXPECT_EQ(int(entries().size()), pace);
    // Waiting for the room: no own rider, the default id, the ranking hidden.
    EXPECT_EQ(init().Mycharacter, nullptr);
    EXPECT_EQ(RaceConfig::socketId, "123");
    EXPECT_EQ(get("FreeMotionUICtrl", "rankPanel"), "false");

    roomAnswers("me");
    engine::Object* me = init().Mycharacter;
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->name, "Runner(Clone)");
    const auto a = std::size_t(RaceConfig::coatsIndex);
    EXPECT_EQ(outfit(*me), init().Coats[a].get());
    EXPECT_EQ(me->get<engine::PathFollower>()->path, init().Paths[a]);   // route and outfit share the index
    EXPECT_EQ(me->findChild("Camera")->tag, "MainCamera");
    EXPECT_TRUE(me->findChild("Camera")->activeSelf());
    auto* mine = init().entryOf("me");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->userDistance->text, "0");
    EXPECT_EQ(mine->background->color, (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(mine->nickName->color, (engine::Color{0, 0, 0, 1}));
    EXPECT_EQ(get("FreeMotionUICtrl", "rankPanel"), "true");
    EXPECT_EQ(m->sent, (std::vector<std::string>{"tellMeBleState", "gameBegin"}));
    const auto timers = m->world().pendingTimers();

    // The own entry shows "0" until the first report, 2 s in.
    m->seconds(1.9);
    EXPECT_EQ(mine->userDistance->text, "0");
    m->call("AppToOrvo", "obtainBleData", "20,5,1.25,60,0,0,0,0,0,0");
    m->seconds(0.2);
    EXPECT_EQ(mine->userDistance->text, "1.25");
    EXPECT_EQ(get("FreeMotionMovePlayer", "selfSpeed"), "9");

    // A reconnect: a new id, the same ride.
    roomAnswers("me-again");
    EXPECT_EQ(init().Mycharacter, me);
    EXPECT_EQ(m->world().pendingTimers(), timers);
    EXPECT_EQ(std::count(m->sent.begin(), m->sent.end(), "gameBegin"), 1);
    EXPECT_EQ(init().entryOf("me"), nullptr);
    EXPECT_EQ(init().entryOf("me-again"), mine);
    int own = 0;
    for (auto* e : entries()) own += !e->isNpc;
    EXPECT_EQ(own, 1);
}

TEST_F(FreeRide, RemoteRidersWearTheirOutfitsRideTheirReportedSpeedAndStoppedOnesAreCleared) {
    open("6");
    roomAnswers();
    addRemote(record("run", 2, 40, "5"));   // any kind but 0 and 1 is a runner
    addRemote(record("bike", 2, 7, "0"));
    addRemote(record("silent", 1, 0, "0"));
    m->frames(2);
    auto* runner = rider("run");
    auto* bike = rider("bike");
    ASSERT_TRUE(runner && bike);
    EXPECT_EQ(runner->object().name, "Runner(Clone)");
    EXPECT_EQ(outfit(runner->object()), init().Coats[7].get());
    EXPECT_EQ(outfit(bike->object()), init().Coats[2].get());
    EXPECT_EQ(runner->object().get<engine::PathFollower>()->path, init().Paths[2]);
    EXPECT_EQ(runner->object().get<engine::PathFollower>()->startPoint, 40);
    EXPECT_EQ(runner->userSpeed, 0);
    EXPECT_GT(runner->pathSpeed(), 0) << "a new copy rides at the template's speed";
    EXPECT_EQ(init().entryOf("run")->userDistance->text, "00.00");
    EXPECT_EQ(init().entryOf("run")->background->color, (engine::Color{0, 0, 0, 1}));

    auto& bm = *freeride::BroadMessage::Instance;
    bm.changeNetPlayerPosition({{"socketId", "run"}, {"speed", "20"}, {"distance", "3"}});
    bm.changeNetPlayerPosition({{"socketId", "bike"}, {"speed", "0"}, {"distance", "1"}});
    EXPECT_EQ(get("FreeMotionInit", "remoteSpeeds"), "run=9,bike=0,silent=" + engine::fieldText(25 * 0.45f));
    const int pace = paceRiders();

    // First clean-up 30 s after the start: every rider at speed 0 goes, with its entry and id.
    m->seconds(29.5);
    EXPECT_NE(rider("silent"), nullptr);
    m->seconds(0.6);
    EXPECT_EQ(rider("silent"), nullptr);
    EXPECT_EQ(rider("bike"), nullptr);
    EXPECT_NE(rider("run"), nullptr);
    EXPECT_EQ(init().entryOf("bike"), nullptr);
    EXPECT_EQ(get("FreeMotionInit", "PlayerSocketId"), "run");
    EXPECT_EQ(paceRiders(), pace + 2) << "pace riders ride at 30 and are never cleared (2 came at 15 s)";
    EXPECT_EQ(init().realPlayerCount, pace + 2 + 3);
    // Its next report creates it again, where it says it is.
    addRemote(record("bike", 3, 120, "0"));
    m->frames(1);
    ASSERT_NE(rider("bike"), nullptr);
    EXPECT_EQ(rider("bike")->object().get<engine::PathFollower>()->startPoint, 120);
}

TEST_F(FreeRide, PaceRidersComeAtTheirMomentsFromEitherClockAndStopWhenNoIdentityIsLeft) {
    open("10");
    EXPECT_EQ(RaceConfig::roomName, "boatRoom");
    roomAnswers();
    const int start = paceRiders();
    auto* box = init().realPlayerBox;
    for (std::size_t i = 0; i < box->childCount(); ++i) EXPECT_EQ(box->child(i)->name, "Rower(Clone)");
    m->seconds(15.2);
    EXPECT_EQ(paceRiders(), start + 2);
    // The machine's clock: the same second twice places them twice.
    m->call("AppToOrvo", "obtainBleData", "10,1,0.1,20,0,0,0,354,0,0");
    m->call("AppToOrvo", "obtainBleData", "10,1,0.1,20,0,0,0,354,0,0");
    EXPECT_EQ(paceRiders(), start + 8);
    // Pace riders ride at 30 x 0.45 whatever else sets their speed.
    m->frames(2);
    for (std::size_t i = 0; i < box->childCount(); ++i) EXPECT_EQ(box->child(i)->get<freeride::FreeMotionPlayerCtrl>()->pathSpeed(), 13.5f);
    // 32 identities in all: beyond them nothing is placed, and no entry without a rider.
    init().beginCreateNpc(40, 0);
    m->frames(1);
    EXPECT_EQ(paceRiders(), 32);
    EXPECT_EQ(int(entries().size()), 32 + 1);
    EXPECT_EQ(count("no pace-rider identity is left"), 1);
    std::set<std::string> names;
    for (auto* e : entries()) names.insert(e->nickName->text);
    EXPECT_EQ(names.size(), 33u);
}

// A reading no machine sends (a finite but absurd speed) rides no faster than the fastest real
// one: the own rider's path speed is the reading's at most 300 km/h, by the speed factor.
TEST_F(FreeRide, AnAbsurdReadingRidesNoFasterThanTheFastestRealOne) {
    open("6");
    roomAnswers();
    m->frames(2);
    auto* follower = init().Mycharacter ? init().Mycharacter->get<engine::PathFollower>() : nullptr;
    ASSERT_NE(follower, nullptr);
    const float fastest = session::kMaxReadingSpeed * session::Config::coefficientOfSpeed;
    for (const char* speed : {"3.4e38", "-3.4e38", "20"}) {
        SCOPED_TRACE(speed);
        m->call("AppToOrvo", "obtainBleData", std::string(speed) + ",5,1.25,60,0,0,0,0,0,0");
        m->frames(1);
        EXPECT_LE(std::abs(follower->speed), fastest + 1e-3f);
    }
    EXPECT_FLOAT_EQ(follower->speed, 20 * session::Config::coefficientOfSpeed);
}
