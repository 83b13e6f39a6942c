/*
 * Drives a world through virtual time and checks when timers, fixed steps and coroutine tasks run.
 * Each test builds its own world, attaches behaviours to objects, advances frames, then compares
 * counts or recorded world times. Timers and tasks belong to the behaviour that started them, so
 * cancelling or destroying it must end them.
 */
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

using namespace engine;

namespace {
struct Owner : Behaviour {
    std::vector<double>* stamps = nullptr;
    // Writes through stamps after the first wait, so the pointer must be set before that wait
    // ends.
    Task waiter(double first, double then) {
        co_await wait(first);
        stamps->push_back(world().time());
        co_await nextFrame();
        stamps->push_back(world().time());
        co_await wait(then);
        stamps->push_back(world().time());
    }
};
}

TEST(Time, RepeatingTimerFiresOnTheExactFrameAndNeverDrifts) {
    World w(test::kTps);
    auto& o = w.create("o").add<Owner>();
    std::vector<double> fired;
    // First at 1.5 s, then every 2 s: 1.5, 3.5, 5.5, ...
    o.repeat(1.5, 2, [&] { fired.push_back(w.time()); });
    test::seconds(w, 3600);
    // Firings fall at 1.5 + 2k seconds; k runs from 0 to 1799 within the hour, the last at 3599.5.
    ASSERT_EQ(fired.size(), 1800u);
    EXPECT_DOUBLE_EQ(fired[0], 1.5);
    EXPECT_DOUBLE_EQ(fired[1], 3.5);
    EXPECT_DOUBLE_EQ(fired.back(), 3599.5);
}

TEST(Time, FixedStepsRunEveryFiftiethOfASecondWhateverTheFrameRate) {
    struct Counter : Behaviour {
        int n = 0;
        bool wantsFixedUpdate() const override { return true; }
        void fixedUpdate() override { ++n; }
    };
    for (Ticks tps : {Ticks(30 * 50), Ticks(60 * 50), Ticks(144 * 50)}) {
        World w(tps);
        auto& c = w.create("c").add<Counter>();
        // Each frame is 50 ticks, so 1500 ticks per second gives 30 frames, fewer than the 50
        // fixed steps expected, and 7200 gives 144.
        for (int i = 0; i < tps / 50; ++i) w.frame(50);  // one second of frames
        EXPECT_EQ(c.n, 50) << tps;
    }
}

TEST(Time, TasksWaitAndStepFramesAndDieWithTheirOwner) {
    World w(test::kTps);
    std::vector<double> stamps;
    auto& obj = w.create("o");
    auto& o = obj.add<Owner>();
    o.stamps = &stamps;
    o.startTask(o.waiter(0.5, 10));
    test::seconds(w, 1);
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_DOUBLE_EQ(stamps[0], 0.5);
    EXPECT_NEAR(stamps[1], 0.5 + 1.0 / 60, 1e-9);
    // The task is now inside its ten-second wait, due near 10.5 s; the 20 seconds that follow run
    // well past it.
    w.destroy(&obj);
    test::seconds(w, 20);
    EXPECT_EQ(stamps.size(), 2u);  // never resumed after its owner went
    EXPECT_EQ(w.pendingTasks(), 0u);
}

TEST(Time, CancelAllStopsEveryTimerOfTheBehaviourOnly) {
    World w(test::kTps);
    auto& a = w.create("a").add<Owner>();
    auto& b = w.create("b").add<Owner>();
    int na = 0, nb = 0;
    a.repeat(0.1, 0.1, [&] { ++na; });
    b.repeat(0.1, 0.1, [&] { ++nb; });
    test::seconds(w, 0.5);
    a.cancelAll();
    test::seconds(w, 0.5);
    EXPECT_EQ(na, 5);
    EXPECT_EQ(nb, 10);
}
