/*
 * Follows behaviours through waking, starting, updating and destruction, across scene switches and
 * failing callbacks, and checks how long world services live. Probes write each step to a shared
 * journal, and the tests compare its entries or count them. Scene loads and destructions are only
 * requested by their calls; a flush or the end of a frame carries them out, so the checks come
 * after one of these.
 */
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

using namespace engine;

namespace {
// A pointer, so that probes and captureless lambdas can reach the running test's vector; it must
// be set before the first Probe wakes.
std::vector<std::string>* journal;

struct Probe : Behaviour {
    std::string tag;
    int updates = 0;
    explicit Probe(std::string t) : tag(std::move(t)) {}
    void awake() override { journal->push_back("awake " + tag); }
    void start() override { journal->push_back("start " + tag); }
    // Updates are counted, not journaled, so the journal's last entry stays a lifecycle step or a
    // ping however many frames run.
    void update(float) override { ++updates; }
    void onDestroy() override { journal->push_back("destroy " + tag); }
    void ping(std::string_view arg) { journal->push_back("ping " + tag + " " + std::string(arg)); }
    void boom() { throw std::runtime_error("boom"); }
    std::string_view typeName() const override { return "Probe"; }
    std::span<const Operation> operations() const override {
        // Static, because the returned span only points at the table and must stay valid after the
        // call.
        static constexpr Operation ops[] = {op<&Probe::ping>("ping"), op<&Probe::boom>("boom")};
        return ops;
    }
    std::span<const Field> fields() const override {
        static constexpr Field fs[] = {field<&Probe::updates>("updates")};
        return fs;
    }
};

struct LifecycleTest : ::testing::Test {
    std::vector<std::string> j;
    // Declared after j, so it is destroyed first and a callback during the world's teardown still
    // has a vector to write to.
    World w{test::kTps};
    void SetUp() override { journal = &j; }
};
}

TEST_F(LifecycleTest, SceneAwakesAllThenStartsAllBeforeTheFirstFrame) {
    w.scenes().add("Track", [](World& world) {
        world.create("a").add<Probe>("a");
        auto& b = world.create("b");
        b.add<Probe>("b");
        auto& hidden = world.create("hidden", &b);
        // Switched off before the Probe is added, so the load neither wakes nor starts it and no
        // entry for h appears in the first comparison.
        hidden.setActive(false);
        hidden.add<Probe>("h");
    });
    std::string activated;
    w.onSceneActivated = [&](const std::string& s) { activated = s; };
    w.loadScene("TRACK");  // names ignore letter case
    w.flush();
    EXPECT_EQ(activated, "Track");
    EXPECT_EQ(j, (std::vector<std::string>{"awake a", "awake b", "start a", "start b"}));
    w.findByName("hidden")->setActive(true);   // an inactive object wakes when shown
    test::frames(w, 1);
    EXPECT_EQ(j.back(), "start h");
    // An unknown name fails in the call itself, without waiting for the flush.
    EXPECT_THROW(w.loadScene("nowhere"), std::runtime_error);
}

TEST_F(LifecycleTest, DestructionWaitsForTheEndOfTheFrameAndGoesOnce) {
    auto& o = w.create("o");
    auto& p = o.add<Probe>("o");
    test::frames(w, 1);
    w.destroy(&o);
    w.destroy(&o);
    EXPECT_TRUE(o.gone());                                      // gone for the game at once,
    EXPECT_EQ(std::count(j.begin(), j.end(), "destroy o"), 0);  // its destruction runs at the flush,
    EXPECT_EQ(w.findByName("o"), &o);                           // and until then it is still there
    w.flush();
    EXPECT_EQ(std::count(j.begin(), j.end(), "destroy o"), 1);
    EXPECT_EQ(w.findByName("o"), nullptr);
    (void)p;
}

TEST_F(LifecycleTest, SceneChangeKeepsSurvivorsAndEndsTheRestWithTheirTimersAndTasks) {
    w.scenes().add("one", [](World& world) {
        auto& keep = world.create("keep");
        keep.add<Probe>("keep");
        world.keepAcrossScenes(keep);
        auto& gone = world.create("gone");
        auto& p = gone.add<Probe>("gone");
        p.repeat(0.1, 0.1, [] { journal->push_back("tick"); });
    });
    w.scenes().add("two", [](World&) {});
    w.loadScene("one");
    w.flush();
    // Seven frames of 1/60 s are about 0.117 s: past the first tick at 0.1 s and short of the
    // second at 0.2 s.
    test::frames(w, 7);
    auto ticks = std::count(j.begin(), j.end(), "tick");
    EXPECT_EQ(ticks, 1);
    w.loadScene("two");
    // No flush is needed here, as the first frame makes the switch; a timer still alive would tick
    // about ten more times in this second.
    test::frames(w, 60);
    EXPECT_EQ(std::count(j.begin(), j.end(), "tick"), ticks);
    EXPECT_NE(w.findByName("keep"), nullptr);
    EXPECT_EQ(w.findByName("gone"), nullptr);
    EXPECT_EQ(w.pendingTimers(), 0u);
}

TEST_F(LifecycleTest, NamedOperationsSendAndBroadcastSkippingObjectsWithoutThem) {
    auto& box = w.create("box");
    box.add<Probe>("a");
    auto& mid = w.create("mid", &box);   // no receiver
    w.create("leaf", &mid).add<Probe>("b");
    // Passes through mid, which has no receiver, to reach leaf; the count is of the probes that
    // took the call, and the argument arrives whole, comma included.
    EXPECT_EQ(w.broadcast(box, "ping", "x, y"), 2);
    // Unlike a broadcast, a send stays on the object itself, so leaf below mid hears nothing.
    EXPECT_EQ(mid.send("ping", "z"), 0);
    EXPECT_EQ(j.back(), "ping b x, y");
    auto* probe = box.get<Probe>();
    ASSERT_NE(probe->findField("updates"), nullptr);
    test::frames(w, 3);
    EXPECT_EQ(probe->findField("updates")->read(*probe), "3");
}

TEST_F(LifecycleTest, AFailingCallbackIsLoggedOnceAndTheFrameGoesOn) {
    std::vector<std::string> logs;
    w.log().addReceiver([&](std::string_view t, LogLevel, std::string_view) { logs.emplace_back(t); });
    auto& o = w.create("o");
    auto& p = o.add<Probe>("o");
    // Due after 0.01 s, within the first frame of about 0.017 s; the queue is drained before
    // timers run, which fixes the order of the two log entries.
    p.invoke(0.01, [] { throw std::runtime_error("timer broke"); });
    w.mainQueue().post([] { throw std::runtime_error("queued broke"); });
    test::frames(w, 2);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(logs[0].find("queued broke"), std::string::npos);
    EXPECT_NE(logs[1].find("timer broke"), std::string::npos);
    // One update for each frame: neither exception cut a frame short or stopped the probe.
    EXPECT_EQ(p.updates, 2);
}

namespace {
int liveServices = 0;
struct Counted {
    explicit Counted(World&) { ++liveServices; }
    ~Counted() { --liveServices; }
};
}

TEST(WorldServices, AreMadeOnceOnFirstUseAndGoWithTheWorld) {
    {
        // The inner scope ends the world before the last check, so the count shows that its
        // service went with it.
        World w(test::kTps);
        auto& a = w.service<Counted>();
        EXPECT_EQ(&a, &w.service<Counted>());
        EXPECT_EQ(liveServices, 1);
    }
    EXPECT_EQ(liveServices, 0);
}

TEST(SceneSwitch, AnEmptySceneWithNothingSurvivingLoads) {
    World w(test::kTps);
    w.scenes().add("empty", [](World&) {});
    w.loadScene("empty");
    w.flush();
    EXPECT_EQ(w.activeScene(), "empty");
    EXPECT_EQ(w.rootCount(), 0u);
}
