/*
 * Runs the ride program on text scripts and checks what it reports: scenes opened, texts sent to
 * the host, values read back and errors. A script's advance lines move module time, so the
 * expected times are exact. The cases cover how a host code picks a scene and when another code is
 * accepted, then the other host calls and malformed input.
 */
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using test::runRide;

TEST(SceneRouting, AsksTheHostFromOneAndAHalfSecondsThenEveryTwo) {
    auto r = runRide("advance 6\nquit\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.of("scene"), std::vector<std::string>{"0.000 loading"});
    EXPECT_EQ(r.of("host"), (std::vector<std::string>{"1.500 loadSceneType", "3.500 loadSceneType", "5.500 loadSceneType"}));
}

// Code 2 arrives while bike1 is open and changes nothing; only after tellAppBack has brought the
// loading screen back is code 7 taken.
TEST(SceneRouting, TakesOneCodeUntilControlReturnsToTheHost) {
    auto r = runRide(
        "call AppToOrvo obtainSceneType 1\n"
        "advance 6\n"
        "get ConfigP deviceType\n"
        "call AppToOrvo obtainSceneType 2\n"
        "advance 6\n"
        "get ConfigP loadSceneName\n"
        "call AppToOrvo tellAppBack\n"
        "advance 1\n"
        "call AppToOrvo obtainSceneType 7\n"
        "advance 6\n"
        "quit\n");
    EXPECT_EQ(r.texts("scene"), (std::vector<std::string>{"loading", "bike1", "loading", "boat1"}));
    EXPECT_EQ(r.get("ConfigP deviceType"), "bike");
    EXPECT_EQ(r.get("ConfigP loadSceneName"), "bike1");
    auto host = r.texts("host");
    EXPECT_EQ(std::count(host.begin(), host.end(), "backToApp"), 1);
    // The bar eases in, so the scene opens a few seconds after the code.
    auto scenes = r.of("scene");
    // Each entry is a time, a space and the scene name; stod stops at the space. Entry 0 is the
    // loading screen.
    double opened = std::stod(scenes[1]);
    EXPECT_GT(opened, 2.0);
    EXPECT_LT(opened, 6.0);
    // Each code came before the screen's first request, and a taken code stops the requests.
    EXPECT_EQ(std::count(host.begin(), host.end(), "loadSceneType"), 0);
}

TEST(SceneRouting, CodesSetTheMachineAndRiderKindAsTheTableSays) {
    struct Case { const char* code; const char* scene; const char* device; const char* gameModel; };
    const Case cases[] = {
        {"12", "bike1", "running", "0"}, {"13", "bike3", "running", "0"}, {"14", "bike4", "running", "0"},
        {"15", "bikeRoom", "running", "2"}, {"16", "boat3", "boat", "0"}, {"9", "VRBoatHome", "boat", "0"},
    };
    for (const Case& c : cases) {
        auto r = runRide(std::string("call AppToOrvo obtainSceneType ") + c.code + "\nadvance 6\nget ConfigP deviceType\nget RaceConfig GameModel\nquit\n");
        // The loading screen is reported first in every run, so the scene chosen by the code is
        // the last entry.
        EXPECT_EQ(r.texts("scene").back(), c.scene) << c.code;
        EXPECT_EQ(r.get("ConfigP deviceType"), c.device) << c.code;
        EXPECT_EQ(r.get("RaceConfig GameModel"), c.gameModel) << c.code;
    }
    // A free-ride code after a treadmill code keeps the machine kind but sets the rider kind.
    auto r = runRide(
        "call AppToOrvo obtainSceneType 15\nadvance 6\ncall AppToOrvo tellAppBack\nadvance 1\n"
        "call AppToOrvo obtainSceneType 6\nadvance 6\nget ConfigP deviceType\nget RaceConfig GameModel\nquit\n");
    EXPECT_EQ(r.get("ConfigP deviceType"), "running");
    EXPECT_EQ(r.get("RaceConfig GameModel"), "0");
}

// Codes match as exact text: " 1" and "01" are as unknown as "99". The second "loading" is the
// reload, and the valid code 1 sent afterwards opens nothing, because an unknown code also uses up
// the one that is accepted until control returns to the host.
TEST(SceneRouting, AnUnknownCodeReloadsTheLoadingScreenAndIsNotRetaken) {
    for (const char* code : {"99", " 1", "01", ""}) {
        auto r = runRide(std::string("call AppToOrvo obtainSceneType ") + code + "\nadvance 6\n"
                         "call AppToOrvo obtainSceneType 1\nadvance 6\nget ConfigP loadSceneName\nquit\n");
        EXPECT_EQ(r.texts("scene"), (std::vector<std::string>{"loading", "loading"})) << "'" << code << "'";
        EXPECT_EQ(r.get("ConfigP loadSceneName"), "Loading") << code;
        // The new screen asks again, 1.5 s after it started.
        EXPECT_FALSE(r.texts("host").empty()) << code;
    }
}

TEST(HostBridge, UserInfoAndMachineStateFollowTheHost) {
    auto r = test::runSteps({
        {"get ConfigP accountId", "5666"},
        {"get ConfigP nickName", "兑换成功v"},
        {"call AppToOrvo obtainUserInfo 42,Ann,http://img/a.jpg,extra"},
        {"call AppToOrvo obtainUserInfo 43,Bo"},
        {"get ConfigP accountId", "43"},
        {"get ConfigP nickName", "Bo"},
        {"get ConfigP avatar", "http://img/a.jpg"},   // a shorter text leaves the third field alone
        {"call AppToOrvo obtainBleState  TRUE "},
        {"get AppToOrvo bleConnectedState", "true"},
        {"call AppToOrvo obtainCurruntBleSate false"},
        {"get AppToOrvo bleConnectedState", "false"},
        {"call AppToOrvo obtainBleState true"},
        {"call AppToOrvo obtainBleState 1"},           // not a boolean: ignored
        {"get AppToOrvo bleConnectedState", "true"},
        {"call AppToOrvo obtainSceneId anything"},
        {"call AppToOrvo noSuchThing x"},
        {"call Nobody obtainUserInfo x"},
    });
    EXPECT_EQ(r.texts("get").size(), 8u);
    // The errors come from the unknown method and the unknown object. The boolean that cannot be
    // read and the obtainSceneId call pass without one.
    EXPECT_EQ(r.of("error").size(), 2u);
}

TEST(HostBridge, OutboundOperationsSendTheirTextsAndTelemetryOnTheLoadingScreenIsDropped) {
    auto r = runRide(
        "call AppToOrvo obtainBleData 20,5,0.3,60,120,0,0,0,14,10\n"
        "get MusicManager dragValue\n"
        "call AppToOrvo tellBegin\ncall AppToOrvo tellBleChangeDrag 12\ncall AppToOrvo tellAppConnectToBle\n"
        "call AppToOrvo tellMeBleState\n"
        "quit\n");
    // The last of the ten telemetry fields is the drag value, 10 here; reading 0 shows that the
    // line was not applied.
    EXPECT_EQ(r.get("MusicManager dragValue"), "0");
    EXPECT_EQ(r.texts("host"), (std::vector<std::string>{"gameBegin", "changeDrag@12", "connectToBle", "tellMeBleState"}));
}

TEST(StdioHost, BadLinesNeverStopTheModule) {
    auto r = runRide("frobnicate\ncall\ncall AppToOrvo\nadvance soon\nwait host\nwait host nothing 0.5\nget\nget Nobody x\n# comment\n\nadvance 2\nquit\n");
    EXPECT_EQ(r.exitCode, 0);
    // The eight lines before the comment each give one error; the comment and the blank line give
    // none.
    EXPECT_EQ(r.of("error").size(), 8u);
    // Even if the failed wait used up its 0.5 s, the run ends at 2.5 s, after the request at 1.5
    // and before the one at 3.5.
    EXPECT_EQ(r.texts("host"), std::vector<std::string>{"loadSceneType"});
}
