// A host log recorded from a real run plays back exactly: the same lines out of the stdio host,
// the same upload but for its start time, whatever host drove the recording.
#include "host/runtime.hpp"
#include "support/http_test_server.hpp"
#include "support/module_run.hpp"
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

constexpr const char* savePath = "/velto/api/saveUserSportData";

// Both runs of a test post to this one server, so its request list holds the recorded ride's
// upload first and the replay's second, and the two can be compared.
struct WebService {
    test_support::HttpTestServer server;
    WebService() { server.route(savePath, 200, "{\"ok\":true}"); }
    // The base ends before the endpoint name; the program under test adds the rest to reach
    // savePath.
    std::string base() const { auto u = server.url("/velto/api"); return u; }
    // The uploads' bodies without their start time, which the wall clock gives.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (auto& r : server.requests(savePath)) {
            std::string b = r.body;
            auto s = b.find("startTime=");
            // Cuts the value but leaves the following separator, so "a=1&startTime=5&b=2" becomes
            // "a=1&&b=2" in every body alike. If the field comes last, find gives npos and the
            // huge count makes erase run to the end.
            if (s != std::string::npos) b.erase(s, b.find('&', s) - s);
            out.push_back(b);
        }
        return out;
    }
};

// A file that can't be opened gives an empty string, so the caller's own expectations report it.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A race with readings, rankings read along the way, an exit with a record and the way back.
std::string raceScript() {
    std::string s = "call AppToOrvo obtainUserInfo 31337,Ann,http://127.0.0.1:1/a.jpg\nwait host loadSceneType 5\n"
                    "call AppToOrvo obtainSceneType 2\nwait host gameBegin 20\n";
    for (int t = 1; t <= 150; ++t) {
        // The distance is built as text: "0.104" at t = 1 up to "0.700" at t = 150. It grows only
        // while 100 + t * 4 has three digits; from t = 225 it would fall back to "0.1000".
        s += "call AppToOrvo obtainBleData " + std::to_string(18 + t % 7) + "," + std::to_string(t) + ",0." +
             std::to_string(100 + t * 4) + "," + std::to_string(60 + t % 9) + ",120,0,0,0,14," + std::to_string(10 + t % 3) + "\n";
        // Uneven gaps that still average one second a reading, 150 s in all, so the replay has to
        // reproduce more than one spacing.
        s += t % 2 ? "advance 0.5\n" : "advance 1.5\n";
        // Read at t = 50, 100 and 150, which puts rankings from along the way into the compared
        // output.
        if (t % 50 == 0) s += "get movePlayer ranking\nget MainCanvas liveRanking\nget movePlayer selfDistance\n";
    }
    s += "call plus pointerDown\nadvance 2\ncall plus pointerUp\ncall MainCanvas changeAngle\n"
         "call MainCanvas exitScence\nsettle 30\nget MainCanvas recordSpeed\nget MainCanvas PaceList\n"
         "call MainCanvas goBackToApp\nadvance 3\nget ConfigP loadSceneName\n";
    return s;
}

TEST(HostLog, ARecordedRideReplaysLineForLineWithTheSameUpload) {
    WebService web;
    const auto dir = test::scratchDir("hostlog-race");
    const auto log = dir / "ride.log";
    // No seed given: the log must carry the one the run drew.
    auto recorded = test::runRide(raceScript(), "--headless --virtual-time --web-base-url " + web.base() +
                                                    " --record-host " + log.string());
    ASSERT_EQ(recorded.exitCode, 0);
    // Guards the comparison below: two runs that printed nothing would match as well.
    ASSERT_FALSE(recorded.texts("host").empty());
    // Reaching this scene shows that the script ran through to the way back.
    ASSERT_EQ(recorded.get("ConfigP loadSceneName"), "Loading");
    const std::string text = readAll(log);
    EXPECT_NE(text.find("#@ seed "), std::string::npos);
    EXPECT_NE(text.find("call AppToOrvo obtainSceneType 2\n"), std::string::npos);

    // Standard input is empty, so every command comes from the log.
    auto replayed = test::runRide("", "--headless --virtual-time --web-base-url " + web.base() + " --replay-host " + log.string());
    ASSERT_EQ(replayed.exitCode, 0);
    EXPECT_EQ(replayed.lines, recorded.lines);
    auto bodies = web.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], bodies[1]);

    // A different seed is a different race: the log's seed is what made it the same.
    auto other = test::runRide("", "--headless --virtual-time --seed 99991 --web-base-url " + web.base() + " --replay-host " + log.string());
    // A seed on the command line wins over the one in the log, otherwise this run would repeat the
    // recording.
    EXPECT_NE(other.texts("get"), recorded.texts("get"));
}

TEST(HostLog, AStdioScriptIsAHostLogAsItStands) {
    const auto dir = test::scratchDir("hostlog-script");
    const std::string script = "# a plain script\ncall AppToOrvo obtainUserInfo 1,B,http://127.0.0.1:1/b.jpg\n"
                               "wait host loadSceneType 5\ncall AppToOrvo obtainSceneType 7\nwait host gameBegin 20\n"
                               "call AppToOrvo obtainBleData 20,5,0.3,60,120,0,14,0,0,0\nadvance 30\n"
                               "get movePlayer ranking\nget MainCanvas countsPanel\nquit\n";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // replay opens it.
    std::ofstream(dir / "s.ride") << script;
    auto piped = test::runRide(script, "--headless --virtual-time --seed 4");
    // A plain script carries no seed line, so both runs must be given the same one.
    auto replayed = test::runRide("", "--headless --virtual-time --seed 4 --replay-host " + (dir / "s.ride").string());
    ASSERT_FALSE(piped.texts("get").empty());
    EXPECT_EQ(replayed.lines, piped.lines);
}

TEST(HostLog, FramesOfAnyLengthAndTheirModuleTimesReplayExactly) {
    const auto dir = test::scratchDir("hostlog-frames");
    const auto log = dir / "frames.log";
    double expectedAt = 0;
    {
        // The recording run lives only in this block; it is destroyed before the log is read back.
        host::Settings s = test::ModuleRun::defaults();
        s.recordHostFile = log.string();
        test::ModuleRun run(s);
        run.call("AppToOrvo", "obtainUserInfo", "5,Cy,http://127.0.0.1:1/c.jpg");
        // Ninety standard frames of 1/60 s are logged as one "advance 1.5".
        for (int i = 0; i < 90; ++i) run.rt.frame(run.rt.frameTicks());
        for (int i = 0; i < 7; ++i) run.rt.frame(37);   // a host paced by the wall clock
        run.rt.frame(113);
        run.rt.frame(run.rt.frameTicks());
        run.call("AppToOrvo", "obtainBleState", "True");
        // Puts a query in the log so that the replay prints a line stamped with its module time.
        run.rt.recordCommand("get AppToOrvo bleConnectedState");
        expectedAt = run.world().time();
    }
    const std::string text = readAll(log);
    // Neighbouring frames of equal length share a line: standard ones as seconds, others as ticks
    // with a repeat count, which a single frame omits. The order of the groups must survive.
    EXPECT_NE(text.find("\nadvance 1.5\nstep 37 7\nstep 113\nadvance 0.016666666666666666\n"), std::string::npos) << text;
    auto replayed = test::runRide("", "--headless --virtual-time --replay-host " + log.string());
    auto gets = replayed.of("get");
    ASSERT_EQ(gets.size(), 1u);
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", expectedAt);
    // The stamp matches, to the millisecond, only if the replayed frames add up to the recorded
    // time.
    EXPECT_EQ(gets[0], std::string(at) + " AppToOrvo bleConnectedState true");
}

TEST(HostLog, ASimulatedRideReplaysToTheSameUpload) {
    WebService web;
    const auto dir = test::scratchDir("hostlog-sim");
    const auto log = dir / "sim.log";
    // Here the program's simulated host drives the ride instead of a script; both output streams
    // go to a file that is shown on failure.
    const std::string cmd = std::string(RIDE_BINARY) + " --host sim --scene 4 --headless --virtual-time --web-base-url " +
                            web.base() + " --data-dir " + (dir / "data").string() + " --record-host " + log.string() +
                            " > " + (dir / "sim.out").string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readAll(dir / "sim.out");
    auto replayed = test::runRide("", "--headless --virtual-time --web-base-url " + web.base() + " --replay-host " + log.string());
    ASSERT_EQ(replayed.exitCode, 0);
    EXPECT_EQ(replayed.texts("host").back(), "backToApp");
    auto bodies = web.bodies();
    ASSERT_EQ(bodies.size(), 2u) << readAll(dir / "sim.out");
    EXPECT_EQ(bodies[0], bodies[1]);
}

} // namespace
