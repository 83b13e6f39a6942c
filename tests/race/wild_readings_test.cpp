// A track race against readings no machine sends and against a stalled process: one absurd
// speed moves the user no further than the fastest real one, and a frame after a stall moves the
// race clock and the ridden distance by the same module time.
#include "engine/path/path_follower.hpp"
#include "race/main_canvas.hpp"
#include "race/move_player.hpp"
#include "race/play_ctrl.hpp"
#include "support/module_run.hpp"
#include "support/ride_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using race::MainCanvas;
using race::movePlayer;
using race::playCtrl;

namespace {

// The machine's seconds field is 0: the race keeps its own clock.
std::string reading(const std::string& speed) { return speed + ",5,0.3,60,120,0,0,0,14,10"; }

// bike1 (four crossings) until the countdown is over.
void beginRace(test::ModuleRun& m) {
    m.call("AppToOrvo", "obtainSceneType", "1");
    auto begun = [&] { return std::find(m.sent.begin(), m.sent.end(), "gameBegin") != m.sent.end(); };
    for (int f = 0; f < 30 * 60 && !begun(); ++f) m.frames(1);
    ASSERT_TRUE(begun());
    ASSERT_TRUE(movePlayer::instance && movePlayer::instance->playerObj && MainCanvas::Instance);
}

// Along the path from its start, whole loops included.
double ridden(const engine::Object* rider) {
    auto* f = rider->get<engine::PathFollower>();
    return double(f->laps()) * double(f->path->length()) + double(f->distance());
}

struct Wild {
    const char* speed;
    double unitsInASecond;   // how far the user rides in the second after the reading
    friend void PrintTo(const Wild& w, std::ostream* os) { *os << w.speed << " km/h"; }
};

class OneReading : public testing::TestWithParam<Wild> {};

TEST_P(OneReading, MovesTheUserAsTheFastestRealReadingAtMostAndNeverEndsTheRace) {
    test::ModuleRun m;
    beginRace(m);
    movePlayer& mp = *movePlayer::instance;
    m.call("AppToOrvo", "obtainBleData", reading("20"));
    m.seconds(2);
    const double before = ridden(mp.playerObj);
    m.call("AppToOrvo", "obtainBleData", reading(GetParam().speed));
    m.seconds(1);
    EXPECT_NEAR(ridden(mp.playerObj) - before, GetParam().unitsInASecond, 1e-2);
    for (int s = 0; s < 5; ++s) {
        m.call("AppToOrvo", "obtainBleData", reading("20"));
        m.seconds(1);
    }
    EXPECT_LE(mp.playerObj->get<playCtrl>()->rounds, 2) << "the line was crossed more often than ridden";
    EXPECT_FALSE(MainCanvas::Instance->isCompleteTheGame);
    EXPECT_FALSE(mp.isCompleteGame);
    EXPECT_TRUE(mp.isStart);
    for (engine::Object* npc : mp.NPC)
        EXPECT_LE(npc->get<playCtrl>()->rounds, 2) << npc->name << " was carried round by the user's reading";
}

INSTANTIATE_TEST_SUITE_P(TrackRace, OneReading, testing::Values(
    Wild{"20", 9},            // 0.45 of the reading, as sent
    Wild{"-50", -22.5},       // backwards, as sent
    Wild{"300", 135},         // the fastest reading taken as sent
    Wild{"3.4e38", 135},      // finite, and no machine's: taken as the fastest
    Wild{"-3.4e38", -135}),
    [](const auto& test) {
        std::string n = test.param.speed;
        std::replace(n.begin(), n.end(), '.', '_');
        std::replace(n.begin(), n.end(), '-', 'm');
        return "kmh" + n;
    });

struct Stall {
    const char* what;
    double seconds;   // of one frame, as a wall-clock host steps after the process was stopped
    friend void PrintTo(const Stall& s, std::ostream* os) { *os << s.what; }
};

class TrackRaceStall : public testing::TestWithParam<Stall> {};

TEST_P(TrackRaceStall, MovesTheRaceClockAndTheRiddenDistanceByTheSameModuleTime) {
    test::ModuleRun m;
    beginRace(m);
    movePlayer& mp = *movePlayer::instance;
    MainCanvas& screen = *MainCanvas::Instance;
    m.call("AppToOrvo", "obtainBleData", reading("20"));   // 9 units a second
    m.seconds(2.5);
    const double t0 = m.world().time(), d0 = ridden(mp.playerObj);
    const int c0 = screen.totalSecond;
    m.rt.frame(m.world().clock().toTicks(GetParam().seconds));
    for (int s = 0; s < 3; ++s) {
        m.call("AppToOrvo", "obtainBleData", reading("20"));
        m.seconds(1);
    }
    const double moduleTime = m.world().time() - t0;
    EXPECT_NEAR((ridden(mp.playerObj) - d0) / 9, moduleTime, 1.0 / 60) << "the distance ran on another clock";
    EXPECT_NEAR(double(screen.totalSecond - c0), moduleTime, 1.0) << "the race clock ran on another clock";
    EXPECT_FALSE(screen.isCompleteTheGame);
}

INSTANTIATE_TEST_SUITE_P(TrackRace, TrackRaceStall, testing::Values(
    Stall{"half a second", 0.5},
    Stall{"a minute", 60},
    Stall{"a day", 86400}),
    [](const auto& test) {
        std::string n = test.param.what;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST(TrackRaceStall, AStoppedRideProcessLosesTheStallOnEveryClockAlike) {
    // The real process on the wall clock, stopped as a suspended app is: after it goes on, the
    // ranking's progress (a speed sample every 11 fixed steps) and the race clock have moved by
    // the same module time, and that is less than the wall time, the stall being lost.
    using namespace std::chrono_literals;
    test::RideSession ride("--headless --seed 7 --data-dir " + test::scratchDir("stall").string());
    ride.send("call AppToOrvo obtainSceneType 1");
    ride.send("wait host gameBegin 20");
    ride.send("call AppToOrvo obtainBleData " + reading("20"));   // 9 units a second
    ASSERT_EQ(ride.get("MainCanvas isCompleteTheGame"), "false");
    auto progress = [&] {
        return std::pair{std::stod(ride.get("movePlayer selfDistance")), std::stod(ride.get("MainCanvas totalSecond"))};
    };
    const auto [d0, c0] = progress();
    const auto wall0 = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(ride.pid(), SIGSTOP), 0);
    std::this_thread::sleep_for(5s);
    ASSERT_EQ(::kill(ride.pid(), SIGCONT), 0);
    std::this_thread::sleep_for(1s);
    const auto [d1, c1] = progress();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double riddenSeconds = (d1 - d0) / 9 * 0.22;
    EXPECT_NEAR(riddenSeconds, c1 - c0, 1.5) << "ridden " << d1 - d0 << " units while the race clock moved " << c1 - c0 << " s";
    EXPECT_LT(c1 - c0, wall - 2) << "the race clock caught up with the stall";
    ride.send("quit");
    EXPECT_EQ(ride.finish(), 0);
}

} // namespace
