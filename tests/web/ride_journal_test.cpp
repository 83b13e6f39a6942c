// The journal of the multiplayer rides end to end: real `ride` processes in the rooms of the
// real reference backend. A module killed mid free ride or mid head-to-head race has that ride
// uploaded once, with its own device type, at its next start; a ride that ended normally
// (uploaded, too short, left) leaves nothing to recover.
#include "support/backend.hpp"
#include "support/ride_process.hpp"
#include "support/ride_session.hpp"
#include "web/service_records.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using web_test::linesWith;
using web_test::records;

struct Ride {
    const char* name;
    const char* sceneCode;   // the host's scene-type code
    const char* opening;     // what the user does after it
    const char* step;        // a step of module time with a moment of wall time for the room server
    const char* started;     // a field of the ride that reads "true" once it runs
    const char* screen;      // the ride screen's controller
    const char* deviceType;  // what its record says
};

// The free ride starts on the room's answer to its start request, after the loading screen.
const Ride kBikeFreeRide{"bike free ride", "6", "advance 4", "pace 0.25", "FreeMotionUICtrl timeBegin", "FreeMotionUICtrl", "1"};
const Ride kBoatFreeRide{"boat free ride", "10", "advance 4", "pace 0.25", "FreeMotionUICtrl timeBegin", "FreeMotionUICtrl", "2"};
// The race begins once the lobby's room1 has filled with pace riders (one asked for every 6 s
// of module time) and the ready handshake is done.
const Ride kHeadToHead{"head-to-head race", "11", "advance 5\nsettle 5\ncall room1 isCanjoinRoom\nsettle 5",
                       "advance 1\npace 0.25", "pkInit canBeginGame", "pkUI", "1"};

std::string flags(const test::Backend& b, const std::filesystem::path& data, const std::string& extra = "") {
    return web_test::rideFlags(web_test::origin(b), data, "--room-server-url " + b.room() + " " + extra);
}

// Runs module time in steps, each with a moment of wall time for the room server's answers,
// until the host has heard "gameBegin" and `field` reads "true"; false when the bound ran out
// first. (The field's controller only exists once the ride's scene is there.)
bool stepUntilBegun(test::RideSession& ride, const std::string& field, const char* step, int steps) {
    for (int i = 0; i < steps; ++i) {
        if (linesWith(ride, " host gameBegin") > 0 && ride.get(field) == "true") return true;
        ride.send(step);
        ride.get("ConfigP loadSceneName");   // the step has run
    }
    return false;
}

// Opens the ride for `account` and waits until it runs.
void start(test::RideSession& ride, const Ride& kind, const std::string& account) {
    ride.send("call AppToOrvo obtainUserInfo " + account + ",Ann,http://127.0.0.1:1/a.jpg\n"
              "wait host loadSceneType 5\ncall AppToOrvo obtainSceneType " + kind.sceneCode + "\n" + kind.opening);
    ASSERT_TRUE(stepUntilBegun(ride, kind.started, kind.step, 400)) << kind.name << " did not begin";
}

// `seconds` of riding up to `km`, a reading every five seconds of the machine's clock (the
// screen samples at each ten), then the journal is on disk.
void rideTo(test::RideSession& ride, double km, int seconds) {
    std::string s;
    for (int t = 5; t <= seconds; t += 5) {
        char line[128];
        std::snprintf(line, sizeof line, "call AppToOrvo obtainBleData 20,%d,%.2f,60,0,0,0,%d,0,0\nadvance 5\n", t / 10,
                      km * t / seconds, t);
        s += line;
    }
    ride.send(s + "settle 25");
}

// What the next start on the same data folder found of the last run's ride; whatever that
// left goes out.
struct Found {
    std::size_t recovered = 0;   // rides that became records
    std::size_t dropped = 0;     // rides too short for one
};

Found atNextStart(const test::Backend& b, const std::filesystem::path& data) {
    test::RideSession next(flags(b, data, "--print-log"));
    next.send("advance 1\nsettle 25");
    for (int i = 0; i < 20 && next.get("Outbox pending") != "0"; ++i) next.send("advance 10\nsettle 25");
    EXPECT_EQ(next.get("Outbox pending"), "0");
    EXPECT_EQ(next.finish(), 0);
    return {linesWith(next, "the ride the last run did not end is recovered"), linesWith(next, "too short for a record: dropped")};
}

class KilledMidRide : public testing::TestWithParam<Ride> {};

TEST_P(KilledMidRide, UploadsTheRecoveredRideOnceAtTheNextStart) {
    const Ride& kind = GetParam();
    test::Backend backend(std::string("journal-kill-") + kind.sceneCode);
    const auto data = test::scratchDir(std::string("journal-kill-data-") + kind.sceneCode);
    const std::string account = std::string("9100") + kind.sceneCode;
    const int seconds = 120;
    {
        test::RideSession ride(flags(backend, data));
        ASSERT_NO_FATAL_FAILURE(start(ride, kind, account));
        rideTo(ride, 2.0, seconds);
        ASSERT_EQ(ride.get(std::string(kind.screen) + " distance"), "2.00");
        ride.kill9();
    }
    EXPECT_TRUE(records(backend, account).empty());
    EXPECT_EQ(atNextStart(backend, data).recovered, 1u);
    EXPECT_EQ(atNextStart(backend, data).recovered, 0u);   // and only once
    auto recs = records(backend, account);
    ASSERT_EQ(recs.size(), 1u) << recs.dump();
    EXPECT_EQ(recs[0]["sumMileage"], "2.00");
    EXPECT_EQ(recs[0]["sumDuration"], seconds);
    EXPECT_EQ(recs[0]["deviceType"], std::stoi(kind.deviceType));
    EXPECT_EQ(recs[0]["paceList"].size(), std::size_t(seconds / 10));
}

INSTANTIATE_TEST_SUITE_P(Rides, KilledMidRide, testing::Values(kBikeFreeRide, kBoatFreeRide, kHeadToHead),
                         [](const testing::TestParamInfo<Ride>& p) { return std::string("code") + p.param.sceneCode; });

// How a ride ends normally, and what the web service then holds.
struct Ending {
    const char* account;
    double km;
    const char* commands;
    std::size_t records;
};

// Ends every ride the way it says, kills the module, and starts it again on the same folder:
// nothing is recovered, and the service holds only what the normal end uploaded.
void expectNothingLeft(const Ride& kind, const std::vector<Ending>& endings) {
    test::Backend backend(std::string("journal-ends-") + kind.sceneCode);
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.account);
        const auto data = test::scratchDir(std::string("journal-ends-data-") + e.account);
        {
            test::RideSession ride(flags(backend, data));
            ASSERT_NO_FATAL_FAILURE(start(ride, kind, e.account));
            rideTo(ride, e.km, 60);
            ride.send(std::string(e.commands) + "settle 25");
            for (int i = 0; i < 20 && ride.get("Outbox pending") != "0"; ++i) ride.send("advance 10\nsettle 25");
            ride.kill9();
        }
        const Found found = atNextStart(backend, data);
        EXPECT_EQ(found.recovered + found.dropped, 0u);
        EXPECT_EQ(records(backend, e.account).size(), e.records);
    }
}

TEST(RideJournalEndToEnd, AFreeRideThatEndedNormallyLeavesNothingToRecover) {
    expectNothingLeft(kBikeFreeRide, {
        {"9201", 0.4, "call FreeMotionUICtrl showExitGame\ncall FreeMotionUICtrl exitRace\n", 0},   // too short
        {"9202", 0.9, "call FreeMotionUICtrl exitRace\ncall FreeMotionUICtrl exitRace\n", 1},       // uploaded once
        {"9203", 0.9, "call FreeMotionUICtrl exitRace\ncall FreeMotionUICtrl goBackToLobby\nsettle 25\n", 1},
    });
}

TEST(RideJournalEndToEnd, AHeadToHeadRaceLeftForTheLobbyLeavesNothingToRecover) {
    expectNothingLeft(kHeadToHead, {
        {"9301", 0.1, "call pkUI backToLobby\n", 0},                          // too short
        {"9302", 0.9, "call pkUI uploadData\ncall pkUI backToLobby\n", 1},     // uploaded once
    });
}

} // namespace
