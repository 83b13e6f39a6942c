/*
 * Runs worlds on virtual time, so hours or a day pass without real waiting, and checks repeating
 * timers, coroutine tasks, fixed steps and per-frame updates against the world's clock. Behaviours
 * collect time stamps or counts while frames are stepped, and the expectations compare these with
 * exact times or with each other. The last test feeds in one huge frame and requires all of these
 * clocks to agree on how much time passed.
 */
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

using namespace engine;

namespace {
struct Owner : Behaviour {
    // Borrowed from the test; must be set before waiter runs, which dereferences it unchecked.
    // Tests that only use timers leave it null.
    std::vector<double>* stamps = nullptr;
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
    // The last firing is 1.5 + 1799 * 2 = 3599.5 s; the next, at 3601.5 s, lies past the hour.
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
    // Each rate is a multiple of 50, so a fiftieth of a second is a whole number of ticks. At 1500
    // ticks a second, a 50-tick frame lasts 1/30 s and 30 of them make the second.
    for (Ticks tps : {Ticks(30 * 50), Ticks(60 * 50), Ticks(144 * 50)}) {
        World w(tps);
        auto& c = w.create("c").add<Counter>();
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
    // The task is now inside its 10 s wait, due at about 10.5 s; the 20 s that follow run well
    // past that.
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

TEST(Time, AFrameAfterAStallIsCutAlikeForEveryClock) {
    // One frame of a minute or a day, as a wall-clock host steps after the process was stopped:
    // the fixed steps, update's dt, timers and tasks all see the same cut frame.
    struct Clocks : Behaviour {
        int fixedSteps = 0;
        double updated = 0;
        bool wantsFixedUpdate() const override { return true; }
        void fixedUpdate() override { ++fixedSteps; }
        void update(float dt) override { updated += double(dt); }
    };
    for (double stall : {60.0, 86400.0}) {
        World w(test::kTps);
        auto& c = w.create("c").add<Clocks>();
        std::vector<double> stamps;
        auto& o = w.create("o").add<Owner>();
        o.stamps = &stamps;
        int ticks = 0;
        c.repeat(1, 1, [&] { ++ticks; });
        o.startTask(o.waiter(2, 0));
        test::seconds(w, 0.5);
        // Baselines taken just before the stall, so the differences below cover the long frame and
        // the 3 s after it.
        const double t0 = w.time(), u0 = c.updated;
        const int f0 = c.fixedSteps;
        w.frame(w.clock().toTicks(stall));
        test::seconds(w, 3);
        const double moduleTime = w.time() - t0;
        EXPECT_LT(moduleTime, 3 + World::kMaxFrameSeconds + 1e-9) << stall;
        // Steps are 0.02 s apart, so the count may be one step off the elapsed time.
        EXPECT_NEAR((c.fixedSteps - f0) * 0.02, moduleTime, 0.02) << stall;
        EXPECT_NEAR(c.updated - u0, moduleTime, 1e-6) << stall;
        EXPECT_NEAR(double(ticks), w.time(), 1) << stall;   // the once-a-second timer kept to it
        ASSERT_EQ(stamps.size(), 3u) << stall;
        EXPECT_LE(stamps[0], 2 + World::kMaxFrameSeconds) << "the task woke on a clock that ran on";
    }
}
