// A room server that says "goToPk" where no race is starting. The lobby's waiting room opens
// the race on it as always; a free ride or a head-to-head race under way goes on unchanged, its
// journal kept, and its own exit later uploads the whole ride.
#include "engine/net/node_peer.hpp"
#include "engine/util/text.hpp"
#include "freeride/free_motion_init.hpp"
#include "pk/pk_control_camera.hpp"
#include "pk/pk_init.hpp"
#include "session/process_records.hpp"
#include "support/http_test_server.hpp"
#include "support/module_run.hpp"
#include "web/outbox.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using session::ConfigP;

namespace {

const std::string kIgnored = "goToPk ignored";
const std::string kUpload = "/velto/api/saveUserSportData";

struct GoToPk : ::testing::Test {
    test_support::HttpTestServer web;
    ride_test::NodePeer peer{"sio_server.js", {}};
    std::unique_ptr<test::ModuleRun> m;
    std::vector<std::string> logs;

    void SetUp() override {
        web.route(kUpload, 200, R"({"ok":true})");
        host::Settings s = test::ModuleRun::defaults();
        s.deployment.roomServerUrl = "ws://127.0.0.1:" + std::to_string(peer.port());
        s.deployment.webBaseUrl = web.url("/velto/api");
        m = std::make_unique<test::ModuleRun>(std::move(s));
        m->world().log().addReceiver([this](std::string_view t, engine::LogLevel, std::string_view) { logs.emplace_back(t); });
        m->call("AppToOrvo", "obtainUserInfo", "42,Ann,http://127.0.0.1:9/ann.jpg");
    }
    // Frames until `done`, each with a short wall wait for the network; the peer's lines are
    // read meanwhile so that its pipe never fills.
    bool until(const std::function<bool()>& done, double wallSeconds = 10) {
        return m->framesUntil(done, wallSeconds, std::chrono::milliseconds(2), [this] { while (peer.pollLine()) {} });
    }
    void seconds(double s) {
        m->seconds(s);
        while (peer.pollLine()) {}
    }
    // The server sends `event` to the namespace; returns once it is on the wire.
    void emit(const std::string& nsp, const std::string& event, const nlohmann::json& payload) {
        peer.send("emit " + nsp + " " + event + " " + payload.dump());
        const std::string wanted = "sent " + nsp + " " + event;
        for (;;) {
            auto l = peer.readLine(std::chrono::seconds(5));
            ASSERT_TRUE(l.has_value()) << "the peer did not send " << event;
            if (*l == wanted) break;
        }
    }
    // A few frames with wall waits, for what is on the wire to be handled.
    void settle() {
        for (int i = 0; i < 30; ++i) {
            m->frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        while (peer.pollLine()) {}
    }
    int count(const std::string& prefix) const {
        int n = 0;
        for (auto& l : logs) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    std::string log() const { return engine::text::join(logs, std::string_view("\n")); }
    void open(const char* sceneCode) {
        m->call("AppToOrvo", "obtainSceneType", sceneCode);
        ASSERT_TRUE(until([this] { return count("success") >= 1; })) << log();
    }
    std::string journal() { return web::Outbox::Instance(m->world()).openRide; }
    // The ride's exit uploaded one record: its body.
    std::string uploaded() {
        until([this] { return !web.requests(kUpload).empty(); });
        auto got = web.requests(kUpload);
        return got.size() == 1 ? got[0].body : "<" + std::to_string(got.size()) + " uploads>";
    }
};

// A member of an uploaded form body.
std::string member(const std::string& body, const std::string& name) {
    auto at = ("&" + body).find("&" + name + "=");
    if (at == std::string::npos) return "<none>";
    auto from = at + name.size() + 1;
    return body.substr(from, body.find('&', from) - from);
}

// The ride's whole time is in the record: not cut at the "goToPk", 20 s in.
void expectWholeRide(const std::string& body) {
    EXPECT_EQ(member(body, "accountId"), "42") << body;
    EXPECT_EQ(member(body, "sumMileage"), "0.6") << body;
    auto seconds = engine::text::parseInt(member(body, "sumDuration"));
    ASSERT_TRUE(seconds) << body;
    EXPECT_GE(*seconds, 22) << body;
    EXPECT_NE(member(body, "paceList"), "") << body;
}

nlohmann::json participants(std::initializer_list<const char*> ids) {
    nlohmann::json list = nlohmann::json::array();
    for (const char* id : ids)
        list.push_back({{"socketId", id}, {"isNpc", "false"}, {"nickName", std::string("N") + id}, {"accountId", std::string("a") + id},
                        {"avatar", "http://127.0.0.1:9/x.jpg"}});
    return {{"data", list.dump()}};
}

} // namespace

// The teammate's case: 20 s into a free ride over 0.5 km, then "goToPk" on its endpoint.
TEST_F(GoToPk, AFreeRideUnderWayGoesOnAndItsExitUploadsTheWholeRide) {
    const std::string nsp = "/sprite/roadRaceRoom";
    open("6");
    emit(nsp, "mySocketId", {{"socketId", "me"}});
    ASSERT_TRUE(until([] { return freeride::FreeMotionInit::Instance && freeride::FreeMotionInit::Instance->rideStarted(); }));
    auto* ride = freeride::FreeMotionInit::Instance;
    m->call("AppToOrvo", "obtainBleData", "20,7,0.6,60,0,0,0,0,0,0");
    seconds(20);
    const std::string journaled = journal();
    ASSERT_FALSE(journaled.empty());

    for (int i = 0; i < 2; ++i) emit(nsp, "goToPk", {{"roomName", "room1"}});
    until([&] { return count(kIgnored) >= 1 || freeride::FreeMotionInit::Instance != ride; }, 3);
    seconds(3);   // a scene change would be done by now
    EXPECT_EQ(freeride::FreeMotionInit::Instance, ride) << log();
    EXPECT_EQ(ConfigP::loadSceneName, "bikeRoom");
    EXPECT_EQ(count(kIgnored), 1) << log();
    EXPECT_EQ(journal(), journaled);

    m->call("FreeMotionUICtrl", "exitRace");
    expectWholeRide(uploaded());
}

// The waiting room still opens the race on "goToPk"; a second one mid-race is ignored, and the
// race's own way back uploads it.
TEST_F(GoToPk, TheWaitingRoomOpensTheRaceAndASecondOneMidRaceChangesNothing) {
    const std::string nsp = "/sprite/PKRoom";
    open("11");
    ASSERT_TRUE(until([] { return pk::pkControlCamera::Instance != nullptr; }));
    ConfigP::socketId = "me";
    ConfigP::pkRoomName = "room1";
    emit(nsp, "pkCanJoin", {{"canJoin", "true"}});
    emit(nsp, "currentRoomPlayerInfo", participants({"other", "me"}));
    ASSERT_TRUE(until([this] { return m->get("pkControlCamera", "lobbyRoomPanel") == "true"; }));

    emit(nsp, "goToPk", {{"roomName", "room1"}});
    ASSERT_TRUE(until([] { return pk::pkInit::Instance != nullptr; })) << log();
    EXPECT_EQ(ConfigP::loadSceneName, "bikePkRoom");
    EXPECT_EQ(count(kIgnored), 0) << log();
    auto* race = pk::pkInit::Instance;

    emit(nsp, "pkRoomUsersInfo", participants({"me", "other"}));
    emit(nsp, "gameBegin", {{"roomName", "room1"}});
    ASSERT_TRUE(until([this] { return m->get("pkInit", "canBeginGame") == "true"; })) << log();
    m->call("AppToOrvo", "obtainBleData", "20,7,0.6,60,0,0,0,0,0,0");
    seconds(20);
    const std::string journaled = journal();
    ASSERT_FALSE(journaled.empty());

    emit(nsp, "goToPk", {{"roomName", "room1"}});
    until([&] { return count(kIgnored) >= 1 || pk::pkInit::Instance != race; }, 3);
    seconds(3);
    EXPECT_EQ(pk::pkInit::Instance, race) << log();
    EXPECT_EQ(m->get("pkInit", "canBeginGame"), "true");   // not a fresh race waiting for its start
    EXPECT_EQ(ConfigP::loadSceneName, "bikePkRoom");
    EXPECT_EQ(count(kIgnored), 1) << log();
    EXPECT_EQ(journal(), journaled);

    m->call("pkUI", "backToLobby");
    expectWholeRide(uploaded());
}
