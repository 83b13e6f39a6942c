// Laps at any speed and frame rate: a rider far faster than the start/finish line is deep, at a
// low frame rate, still counts each crossing of it, and so does every pace rider.
#include "engine/path/path_follower.hpp"
#include "race/move_player.hpp"
#include "race/play_ctrl.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using race::movePlayer;
using race::playCtrl;

namespace {

struct Case {
    const char* speed;   // the reading's km/h; the path speed is 0.45 of it
    int fps;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.speed << " km/h at " << c.fps << " fps"; }
};

class FastLaps : public testing::TestWithParam<Case> {};

TEST_P(FastLaps, EveryCrossingOfTheLineCountsAndTheRaceEndsOnTheLast) {
    host::Settings s = test::ModuleRun::defaults();
    s.fps = GetParam().fps;
    test::ModuleRun m(s);
    m.call("AppToOrvo", "obtainSceneType", "1");   // bike1: four crossings
    auto begun = [&] { return std::find(m.sent.begin(), m.sent.end(), "gameBegin") != m.sent.end(); };
    for (int f = 0; f < 30 * GetParam().fps && !begun(); ++f) m.frames(1);
    ASSERT_TRUE(begun());
    movePlayer& mp = *movePlayer::instance;
    std::vector<engine::Object*> riders = mp.NPC;
    riders.push_back(mp.playerObj);
    const std::string reading = std::string(GetParam().speed) + ",5,0.3,60,120,0,0,0,14,10";

    // The line lies a little before the start, so a rider's crossings are its whole loops, give
    // or take the one in hand and the one the next step is about to see.
    int maxLaps = 0;
    const int frames = 900 * GetParam().fps;
    for (int f = 0; f < frames && !mp.isCompleteGame; ++f) {
        if (f % GetParam().fps == 0) m.call("AppToOrvo", "obtainBleData", reading);
        m.frames(1);
        for (engine::Object* r : riders) {
            const long laps = r->get<engine::PathFollower>()->laps();
            const int rounds = r->get<playCtrl>()->rounds;
            ASSERT_GE(rounds, laps - 1) << r->name << " lost a crossing by frame " << f;
            ASSERT_LE(rounds, laps + 1) << r->name << " counted a crossing twice by frame " << f;
            maxLaps = std::max(maxLaps, int(laps));
        }
    }
    ASSERT_TRUE(mp.isCompleteGame) << "the race never ended";
    EXPECT_EQ(mp.playerObj->get<playCtrl>()->rounds, 4);
    EXPECT_GE(maxLaps, 3);
}

INSTANTIATE_TEST_SUITE_P(Speeds, FastLaps, testing::Values(
    Case{"20", 60},     // 9 units a second: well inside the line's depth every step
    Case{"300", 5},     // the fastest reading taken, 135 units a second: 27 units a frame, the line is 1 deep
    Case{"300", 60},
    Case{"300", 1}),    // 135 units a frame
    [](const auto& test) { return std::string("kmh") + test.param.speed + "at" + std::to_string(test.param.fps) + "fps"; });

} // namespace
