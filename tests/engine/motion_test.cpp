#include "engine/anim/tween.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/physics/physics.hpp"
#include "engine/util/rng.hpp"
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace engine;

namespace {
Path& squarePath(World& w, bool closed) {
    auto& p = w.create("path").add<Path>();
    p.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    p.closed = closed;
    p.rebuild();
    return p;
}

struct EnterCounter : Behaviour {
    std::vector<std::string> seen;
    void onTriggerEnter(Object& other) override { seen.push_back(other.name); }
};

// A gate one unit deep across a path at `at`, and a rider on the path; both count their enters.
struct GateAndRider {
    EnterCounter& gateSeen;
    Object& rider;
    EnterCounter& riderSeen;
    PathFollower& follower;
};
GateAndRider gateAndRider(World& w, Path& path, Vec3 at, const char* gateName = "gate") {
    auto& gate = w.create(gateName);
    gate.setLocalPosition(at);
    gate.add<TriggerVolume>().halfExtents = {0.5f, 2, 2};
    auto& gateSeen = gate.add<EnterCounter>();
    auto& rider = w.create("rider");
    rider.add<Collider>().radius = 0.25f;
    auto& riderSeen = rider.add<EnterCounter>();
    auto& f = rider.add<PathFollower>();
    f.path = &path;
    return {gateSeen, rider, riderSeen, f};
}
}

TEST(PathFollower, MovesAtItsSpeedFromTheStartWaypointAndLoopsClosedPaths) {
    World w(test::kTps);
    auto& path = squarePath(w, true);
    auto& rider = w.create("rider");
    auto& f = rider.add<PathFollower>();
    f.path = &path;
    f.startPoint = 1;
    f.startFollow();
    EXPECT_FLOAT_EQ(rider.position().x, 10);
    f.speed = 5;
    test::seconds(w, 1);   // 5 units along the second side
    EXPECT_NEAR(rider.position().z, 5, 1e-3);
    EXPECT_EQ(f.currentPoint(), 1);
    // Facing along +Z on that side.
    EXPECT_NEAR(rotate(rider.rotation(), {0, 0, 1}).z, 1, 1e-3);
    test::seconds(w, 7.5);   // 37.5 more units: past waypoint 0 and back on side two
    EXPECT_EQ(f.laps(), 1);
    EXPECT_EQ(f.currentPoint(), 1);
}

TEST(PathFollower, StopsAtTheEndOfAnOpenPath) {
    World w(test::kTps);
    auto& path = squarePath(w, false);
    auto& f = w.create("rider").add<PathFollower>();
    f.path = &path;
    f.speed = 100;
    f.startFollow();
    test::seconds(w, 1);
    EXPECT_FALSE(f.moving());
    EXPECT_EQ(f.currentPoint(), 3);
}

TEST(PathFollower, AnySpeedCostsOneStepAndLeavesTheRiderOnThePath) {
    // Huge speeds wrap in one step (a loop of subtractions never ends at 3e12); non-finite ones
    // move nothing.
    struct Case { float speed; bool moves; };
    for (Case c : {Case{3e12f, true}, Case{-3e12f, true}, Case{3e38f, true}, Case{INFINITY, false},
                   Case{-INFINITY, false}, Case{NAN, false}}) {
        World w(test::kTps);
        auto& path = squarePath(w, true);
        auto& rider = w.create("rider");
        auto& f = rider.add<PathFollower>();
        f.path = &path;
        f.startFollow();
        f.speed = 5;
        test::frames(w, 6);   // half a unit along the first side
        const float before = f.distance();
        f.speed = c.speed;
        test::frames(w, 3);
        EXPECT_GE(f.distance(), 0) << c.speed;
        EXPECT_LT(f.distance(), path.length()) << c.speed;
        EXPECT_TRUE(std::isfinite(rider.position().x) && std::isfinite(rider.position().z)) << c.speed;
        if (c.moves) EXPECT_NE(f.laps(), 0) << c.speed;
        else EXPECT_EQ(f.distance(), before) << c.speed;
    }
}

TEST(PathFollower, LapsAndDistanceTogetherAreWhatWasRiddenEitherWayRoundTheStart) {
    // The 40-unit square; a float step near 40 is 4e-6, so a hair behind the start wraps to
    // the start itself.
    struct Case { float from, speed; int frames; };
    for (Case c : {Case{35, 22.5f, 60}, Case{5, -22.5f, 60}, Case{1e-6f, -1.2e-4f, 1}, Case{0.375f, -22.5f, 2},
                   Case{1, -100, 60}}) {
        World w(test::kTps);
        auto& path = squarePath(w, true);
        auto& f = w.create("rider").add<PathFollower>();
        f.path = &path;
        f.startFollow();
        f.setDistance(c.from);
        f.speed = c.speed;
        test::frames(w, c.frames);
        const double ridden = double(f.laps()) * double(path.length()) + double(f.distance());
        EXPECT_NEAR(ridden, double(c.from) + double(c.speed) * c.frames / 60, 1e-3) << c.from << " at " << c.speed;
        EXPECT_GE(f.distance(), 0);
        EXPECT_LT(f.distance(), path.length());
    }
}

TEST(Triggers, RaiseEnterOncePerNewOverlapOnBothObjects) {
    World w(test::kTps);
    auto& path = squarePath(w, true);
    auto [gateSeen, rider, riderSeen, f] = gateAndRider(w, path, {5, 0, 0}, "beginPoint");
    f.speed = 20;   // one 40-unit lap every 2 s
    f.startFollow();
    test::seconds(w, 6.5);
    EXPECT_EQ(riderSeen.seen, (std::vector<std::string>{"beginPoint", "beginPoint", "beginPoint", "beginPoint"}));
    EXPECT_EQ(gateSeen.seen.size(), 4u);
}

TEST(Triggers, NewOverlapsOfOneStepArriveInTheOrderOfTheObjectsIds) {
    World w(test::kTps);
    auto& gate = w.create("gate");
    gate.add<TriggerVolume>().halfExtents = {10, 10, 10};
    auto& gateSeen = gate.add<EnterCounter>();
    // Created in one order, given their colliders (and their addresses) in another.
    std::vector<Object*> riders;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        riders.push_back(&w.create(name));
        riders.back()->setLocalPosition({100, 0, 0});
    }
    for (int k : {3, 0, 4, 1, 2}) riders[std::size_t(k)]->add<Collider>();
    test::seconds(w, 0.1);
    ASSERT_TRUE(gateSeen.seen.empty());
    for (Object* r : riders) r->setLocalPosition({0, 0, 0});   // all inside in the same step
    test::seconds(w, 0.1);
    EXPECT_EQ(gateSeen.seen, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(Triggers, AVolumePassedBetweenTwoStepsIsEnteredOnEveryPassAtAnySpeed) {
    // A gate one unit deep across the first side of a 400-unit square. At 5 frames a second a
    // rider at 300 units a second jumps 60 units a frame, far past the gate between two steps.
    struct Case { float speed; int fps; double seconds; };
    for (Case c : {Case{20, 60, 45}, Case{300, 5, 9}, Case{900, 2, 7}, Case{-300, 5, 9}, Case{5000, 60, 2}}) {
        World w(Ticks(c.fps) * 50);
        auto& path = w.create("path").add<Path>();
        path.points = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
        path.rebuild();
        auto [gateSeen, rider, riderSeen, f] = gateAndRider(w, path, {50, 0, 0});
        f.speed = c.speed;
        f.startFollow();
        const int frames = int(c.seconds * c.fps + 0.5);
        for (int i = 0; i < frames; ++i) w.frame(50);
        // The gate lies 50 units on going forward, 350 going back.
        const double travelled = std::fabs(double(c.speed)) * double(frames) / c.fps;
        const double first = c.speed > 0 ? 50 : 350;
        // The last frame's move reaches the physics at the next step.
        const double counted = travelled - std::fabs(double(c.speed)) / c.fps;
        const std::size_t passes = counted < first ? 0 : std::size_t((counted - first) / 400) + 1;
        ASSERT_GT(passes, 1u) << c.speed;
        EXPECT_EQ(riderSeen.seen.size(), passes) << c.speed << " at " << c.fps << " fps";
        EXPECT_EQ(gateSeen.seen.size(), passes) << c.speed << " at " << c.fps << " fps";
        EXPECT_EQ(w.physics().overlapCount(), 0u) << "passed through, so no longer inside";
    }
}

TEST(Triggers, ARiderPlacedAnewIsNotSweptAcrossTheWayItJumped) {
    World w(test::kTps);
    auto& path = squarePath(w, true);
    auto [seen, rider, riderSeen, f] = gateAndRider(w, path, {5, 0, 0});
    f.startPoint = 3;   // (0, 0, 10)
    f.speed = 1;
    f.startFollow();
    test::frames(w, 3);
    f.startPoint = 1;   // (10, 0, 0): the straight way back crosses the gate, the rider never did
    f.startFollow();
    test::frames(w, 3);
    rider.setPosition({0, 0, 0});   // a position set outright is a jump too
    test::frames(w, 1);
    rider.setPosition({10, 0, 0});
    test::frames(w, 3);
    EXPECT_TRUE(seen.seen.empty());
    // And one that stops inside stays inside: no second enter for it.
    f.startPoint = 0;
    f.startFollow();
    f.speed = 5;
    test::frames(w, 60);   // five units on, in the gate
    f.speed = 0;
    test::frames(w, 30);
    EXPECT_EQ(seen.seen.size(), 1u);
    EXPECT_EQ(w.physics().overlapCount(), 1u);
}

TEST(Tween, MovesToTheTargetAndCallsBack) {
    World w(test::kTps);
    auto& panel = w.create("panel");
    bool done = false;
    Tween::moveLocal(panel, {100, 0, 0}, 0.5f, [&] { done = true; });
    test::seconds(w, 0.25);
    EXPECT_GT(panel.localPosition().x, 50);   // eased out
    EXPECT_LT(panel.localPosition().x, 100);
    test::seconds(w, 0.3);
    EXPECT_FLOAT_EQ(panel.localPosition().x, 100);
    EXPECT_TRUE(done);
}

TEST(Rng, WholeDrawsExcludeTheTopFloatDrawsStayInsideAndSeedsRepeat) {
    Rng a(deriveSeed(42, "race")), b(deriveSeed(42, "race")), c(deriveSeed(43, "race"));
    bool sawTop = false, sawBottom = false, differs = false;
    for (int i = 0; i < 5000; ++i) {
        int x = a.range(0, 5);
        ASSERT_EQ(x, b.range(0, 5));
        differs |= x != c.range(0, 5);
        ASSERT_GE(x, 0);
        ASSERT_LT(x, 5);
        sawTop |= x == 4;
        sawBottom |= x == 0;
        float f = a.range(-1.0f, 1.0f);
        b.range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(sawTop && sawBottom && differs);
    EXPECT_EQ(a.range(3, 3), 3);
}

TEST(Triggers, EveryVolumeIsFoundWhereverItLiesAmongManyOthers) {
    // Volumes of every size and turn among two hundred small ones spread wide; a collider set
    // down inside each enters it (and the one that holds the whole world), and none other.
    struct Case {
        const char* name;
        Vec3 at;
        float turnDegrees;
        Vec3 halfExtents;    // box; a sphere when x is 0 and radius is set
        float radius;
        Vec3 probe;          // in the volume's own axes
        bool inside;
    };
    const Case cases[] = {
        {"tiny", {3, 0, 7}, 0, {0.05f, 0.05f, 0.05f}, 0, {0.04f, 0, 0}, true},
        {"turned corner", {-40, 0, 25}, 30, {4, 1, 0.5f}, 0, {3.9f, 0, 0.4f}, true},
        {"turned, past its end", {60, 0, -35}, 30, {4, 1, 0.5f}, 0, {4.6f, 0, 0}, false},
        {"sphere", {-70, 0, -80}, 0, {0, 0, 0}, 3, {0, 0, 2.5f}, true},
        {"long wall", {0, 0, 150}, 90, {200, 2, 0.5f}, 0, {180, 0, 0}, true},
        {"far away", {4e5f, 0, -3e5f}, 0, {2, 2, 2}, 0, {1, 0, 1}, true},
    };
    World w(test::kTps);
    auto& world = w.create("world");
    world.add<TriggerVolume>().halfExtents = {1e6f, 1e6f, 1e6f};
    for (int i = 0; i < 200; ++i) {
        auto& decoy = w.create("decoy");
        decoy.setLocalPosition({float(i % 20) * 31 - 300, 0, float(i / 20) * 29 + 400});
        decoy.add<TriggerVolume>().halfExtents = {1, 1, 1};
    }
    std::vector<EnterCounter*> probes;
    for (const Case& c : cases) {
        auto& v = w.create(c.name);
        v.setLocalPosition(c.at);
        v.setLocalRotation(fromEuler({0, c.turnDegrees, 0}));
        auto& t = v.add<TriggerVolume>();
        if (c.halfExtents.x == 0) {
            t.shape = TriggerVolume::Shape::Sphere;
            t.radius = c.radius;
        } else {
            t.halfExtents = c.halfExtents;
        }
        auto& probe = w.create(std::string("probe of ") + c.name);
        probe.setLocalPosition(c.at + rotate(v.rotation(), c.probe));
        probe.add<Collider>().radius = 0.001f;
        probes.push_back(&probe.add<EnterCounter>());
    }
    test::seconds(w, 0.1);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::vector<std::string> want{"world"};
        if (cases[k].inside) want.push_back(cases[k].name);
        std::sort(probes[k]->seen.begin(), probes[k]->seen.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(probes[k]->seen, want) << cases[k].name;
    }
}

TEST(Triggers, NonFiniteVolumesAndCollidersAreNeverEnteredAndHideNothing) {
    World w(test::kTps);
    auto& path = squarePath(w, true);
    auto [gateSeen, rider, riderSeen, f] = gateAndRider(w, path, {5, 0, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto& lost = w.create("lost");
    lost.setLocalPosition({nan, 0, 0});
    lost.add<TriggerVolume>().halfExtents = {1, 1, 1};
    auto& far = w.create("far");
    far.setLocalPosition({inf, 0, -inf});
    far.add<TriggerVolume>();
    auto& wide = w.create("wide");
    wide.setLocalPosition({0, 50, 0});   // above the path: a world of width, one unit high
    wide.add<TriggerVolume>().halfExtents = {inf, 0.5f, inf};
    auto& nowhere = w.create("nowhere");
    nowhere.setLocalPosition({nan, nan, nan});
    nowhere.add<Collider>().radius = inf;
    auto& nowhereSeen = nowhere.add<EnterCounter>();
    f.speed = 20;
    f.startFollow();
    test::seconds(w, 2.5);   // one lap and a bit: through the gate twice
    EXPECT_EQ(riderSeen.seen, (std::vector<std::string>{"gate", "gate"}));
    EXPECT_TRUE(nowhereSeen.seen.empty());
}
