// The frame's phases in the order the world promises (engine/world/world.hpp and the
// architecture doc): one frame in which every phase has something to do, recorded as it runs.
#include "engine/physics/physics.hpp"
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

using namespace engine;

namespace {
std::vector<std::string>* journal;
void note(std::string s) { journal->push_back(std::move(s)); }

struct Phases : Behaviour {
    std::string tag;
    UpdateOrder order;   // read once, when the behaviour is added
    explicit Phases(std::string t = {}, UpdateOrder o = UpdateOrder::Normal) : tag(std::move(t)), order(o) {}
    bool spawnInFixedStep = false;
    std::function<void()> onUpdate;
    bool wantsFixedUpdate() const override { return true; }
    void start() override { note("start " + tag); }
    void fixedUpdate() override {
        note("fixed " + tag);
        if (!std::exchange(spawnInFixedStep, false)) return;
        // Made during a fixed step: it starts before this frame's updates, not a frame later.
        world().create("late comer").add<Phases>("late comer");
    }
    void update(float) override {
        note("update " + tag);
        if (onUpdate) std::exchange(onUpdate, nullptr)();
    }
    void onTriggerEnter(Object& other) override { note("trigger " + tag + " with " + other.name); }
    void onDestroy() override { note("destroy " + tag); }
    UpdateOrder updateOrder() const override { return order; }
    Task resumeNextFrame() {
        co_await nextFrame();
        note("task");
    }
};

Phases& phases(World& w, const std::string& tag, UpdateOrder order = UpdateOrder::Normal) {
    return w.create(tag).add<Phases>(tag, order);
}
} // namespace

TEST(FrameOrder, EveryPhaseRunsInItsPlace) {
    std::vector<std::string> j;
    journal = &j;
    World w(test::kTps);
    w.scenes().add("first", [](World&) {});
    w.scenes().add("next", [](World&) { note("scene next built"); });
    w.loadScene("first");
    w.flush();

    auto& late = phases(w, "late", UpdateOrder::Late);
    auto& normal = phases(w, "normal");
    auto& early = phases(w, "early", UpdateOrder::Early);
    normal.spawnInFixedStep = true;
    auto& gate = w.create("gate");
    gate.add<TriggerVolume>().halfExtents = {1, 1, 1};
    gate.add<Phases>("gate");
    auto& rider = w.create("rider");
    rider.setLocalPosition({10, 0, 0});
    rider.add<Collider>().radius = 0.25f;
    test::frames(w, 2);   // everything above has started, and one fixed step made the late comer
    ASSERT_NE(w.findByName("late comer"), nullptr);

    auto load = w.loadSceneAsync("next");
    load->mayActivate = false;
    normal.startTask(normal.resumeNextFrame());
    normal.repeat(0, 1, [&] { note("timer, load at " + std::to_string(int(load->progress * 10)) + " tenths"); });
    normal.onUpdate = [&] {
        w.destroy(&late.object());
        w.loadScene("next");
    };
    auto& comer = phases(w, "new");
    w.mainQueue().post([] { note("queue"); });
    rider.setLocalPosition({0.5f, 0, 0});   // enters the gate at this frame's first fixed step
    (void)early;
    (void)comer;

    j.clear();
    w.frame(test::kFrame * 2);   // 1/30 s: one fixed step whatever was left from the last frame
    // A fixed step may run twice in a frame of two ticks' remainder; keep the check about order.
    auto firstUpdate = std::find(j.begin(), j.end(), "update early");
    ASSERT_NE(firstUpdate, j.end());
    std::vector<std::string> beforeUpdates(j.begin(), firstUpdate);
    std::erase_if(beforeUpdates, [](const std::string& s) { return s.starts_with("fixed"); });
    EXPECT_EQ(beforeUpdates, (std::vector<std::string>{"queue", "start new", "trigger gate with rider"}));
    EXPECT_EQ(std::vector<std::string>(firstUpdate, j.end()),
              (std::vector<std::string>{"update early", "update normal", "update gate", "update late comer", "update new",
                                        "update late", "task", "timer, load at 0 tenths", "destroy late",
                                        // the switch ends the roots last made first
                                        "destroy new", "destroy late comer", "destroy gate", "destroy early",
                                        "destroy normal", "scene next built"}));
    EXPECT_FLOAT_EQ(load->progress, 0.9f) << "the load advanced after the timers, before the flush";
}

TEST(FrameOrder, AStartCalledForDuringFixedStepsComesBeforeTheUpdates) {
    std::vector<std::string> j;
    journal = &j;
    World w(test::kTps);
    auto& spawner = phases(w, "spawner");
    test::frames(w, 1);
    spawner.spawnInFixedStep = true;
    j.clear();
    test::frames(w, 2);
    const auto spawned = std::find(j.begin(), j.end(), "fixed spawner");
    ASSERT_NE(spawned, j.end());
    const auto started = std::find(spawned, j.end(), "start late comer");
    ASSERT_NE(started, j.end());
    EXPECT_LT(started, std::find(spawned, j.end(), "update spawner")) << "started in the frame it was made";
}

// A repeating timer behind by many periods (a long frame) fires once and keeps its period from
// now: a burst would run the race clock's tick ten times in one frame.
TEST(FrameOrder, ALateRepeatingTimerFiresOnceNotInABurst) {
    World w(test::kTps);
    std::vector<std::string> j;
    journal = &j;
    auto& p = phases(w, "p");
    std::vector<double> at;
    p.repeat(0.1, 0.1, [&] { at.push_back(w.time()); });
    w.frame(w.maxFrameTicks());   // one second at once
    ASSERT_EQ(at.size(), 1u);
    test::frames(w, 6);           // the next one 0.1 s after that frame
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[1] - at[0], 0.1, 1e-9);
}

// A scene switch ends the loads still in flight: one whose activation is allowed later does not
// switch the scene again.
TEST(FrameOrder, ASceneSwitchEndsTheOtherLoadsInFlight) {
    World w(test::kTps);
    std::vector<std::string> active;
    w.onSceneActivated = [&](const std::string& s) { active.push_back(s); };
    for (const char* s : {"a", "b", "c"}) w.scenes().add(s, [](World&) {});
    w.loadScene("a");
    w.flush();
    auto held = w.loadSceneAsync("b");
    held->mayActivate = false;
    auto now = w.loadSceneAsync("c");
    test::frames(w, 2);
    held->mayActivate = true;
    test::frames(w, 2);
    EXPECT_EQ(active, (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(held->isDone);
}
