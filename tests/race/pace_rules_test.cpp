/*
 * Tests the pacing of the four pace riders, the ranking order, the minimap icon and the button
 * wiring inside the test process. Each test first opens a race with named calls and stops during
 * the countdown, when the riders exist but no reading has arrived. It then runs single operations
 * or sets public fields on the live Init and movePlayer instances, and reads the outcome straight
 * from the engine objects. The fixture's open must come first, because it checks that the instance
 * and the four riders are there.
 */
#include "engine/ui/widgets.hpp"
#include "race/main_canvas.hpp"
#include "race/move_player.hpp"
#include "race/race_init.hpp"
#include "race/rider_speed.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <set>

using race::Init;
using race::movePlayer;

namespace {
struct RaceSetUp : ::testing::Test {
    test::ModuleRun m;
    void open(const char* code) {
        m.call("AppToOrvo", "obtainSceneType", code);
        m.seconds(5);   // the scene is open, the countdown still running
        ASSERT_NE(Init::Instance, nullptr);
        ASSERT_EQ(movePlayer::instance->NPC.size(), 4u);
    }
    // Takes 0 to 3 and indexes without a bound check; open has already required four riders.
    engine::Object* npc(int i) { return movePlayer::instance->NPC[std::size_t(i)]; }
};
}

TEST_F(RaceSetUp, BaseSpeedsComeFromARateOfTheirOwn) {
    // Each tuple holds a scene code with its lowest and highest base speed. In both, the top is
    // 1.4 times the bottom.
    for (auto [code, lo, hi] : {std::tuple{"2", 7.0f, 9.8f}, std::tuple{"7", 4.0f, 5.6f}}) {
        open(code);
        m.call("Init", "beginMoveNPC");
        std::vector<float> speeds;
        for (int i = 0; i < 4; ++i) speeds.push_back(race::riderSpeed(npc(i)));
        for (float v : speeds) {
            EXPECT_GE(v, lo);
            EXPECT_LE(v, hi);
        }
        // A rate leaves the list once a rider takes it, so four riders drain it.
        EXPECT_TRUE(Init::Instance->npcSpeedRateList.empty());
        m.call("Init", "beginMoveNPC");   // no rates left: nothing changes
        for (int i = 0; i < 4; ++i) EXPECT_EQ(race::riderSpeed(npc(i)), speeds[std::size_t(i)]);
        // Leaves the race so that the second code opens a new one with rates to draw again.
        m.call("AppToOrvo", "tellAppBack");
        m.seconds(1);
    }
}

// An argument of 8 speeds the rider up and 7.9 slows it down. One step is 0.4 * 18 / 5 * 0.5 =
// 0.72, and the result is held between 6 and 11: 10.8 becomes 11.52, 11.5 would reach 12.22 and
// stops at 11, and 5 would reach 5.72 and is raised to 6.
TEST_F(RaceSetUp, AccelerationStepsStayInTheirBandWithExactFloatSteps) {
    open("1");
    Init& in = *Init::Instance;
    in.timePointOfChange = 1;          // no delay
    in.durationOfAccelerationMin = 1;  // one step
    in.durationOfAccelerationMax = 2;
    // Equal limits take the chance out of the draw, so the expected speeds can be exact.
    in.accelerationMin = in.accelerationMax = 0.4f;
    struct Case { float start, argument, after; };
    const float slowed = (9.0f * 5.0f / 9.0f - 0.4f) * 18.0f / 5.0f * 0.5f;
    for (const Case& c : {Case{10.8f, 8, 11.52f}, Case{11.5f, 8, 11}, Case{5, 8, 6}, Case{9, 7.9f, slowed}}) {
        race::setRiderSpeed(npc(0), c.start);
        in.secondPartNpcSpeed(c.argument, npc(0));
        m.frames(2);
        EXPECT_FLOAT_EQ(race::riderSpeed(npc(0)), c.after) << c.start << " with " << c.argument;
    }
    EXPECT_FLOAT_EQ(slowed, 8.28f);
    // Only the riders' names take the routine.
    engine::Object& other = m.world().instantiate(*m.world().loadTemplate("Prefabs/Riders/Bike/Player 1"));
    // Start and argument match the first case, which gained 0.72, so an unchanged speed can only
    // come from the name.
    other.name = "Spectator";
    race::setRiderSpeed(&other, 10.8f);
    in.secondPartNpcSpeed(8, &other);
    m.frames(2);
    EXPECT_FLOAT_EQ(race::riderSpeed(&other), 10.8f);
}

TEST_F(RaceSetUp, AtRestTheFirstTwoPaceRidersGetHalfASecondOfSpeed) {
    open("1");
    // A start of 3 differs from the expected 0.5, so a rider that was left alone can be told from
    // one that was set.
    for (int i = 0; i < 4; ++i) race::setRiderSpeed(npc(i), 3);
    m.call("movePlayer", "changeNpcSpeedBySelf");
    EXPECT_FLOAT_EQ(race::riderSpeed(npc(0)), 0.5f);
    EXPECT_FLOAT_EQ(race::riderSpeed(npc(1)), 0.5f);
    EXPECT_FLOAT_EQ(race::riderSpeed(npc(2)), 3);
    EXPECT_FLOAT_EQ(race::riderSpeed(npc(3)), 3);
}

TEST_F(RaceSetUp, TheUsersMinimapIconIsLiftedToTheTop) {
    open("1");
    engine::Object* icons = m.world().find("Canvas/UIElements/Minimap/MapContent/MapTexture/Icons");
    ASSERT_NE(icons, nullptr);
    for (int k = 0; k < 5; ++k) {
        Init::Instance->randomIndex = k;
        engine::Object* mine = Init::Instance->minimapIcons[std::size_t(k)];
        movePlayer::instance->madeMyIconToTop();
        EXPECT_EQ(icons->child(icons->childCount() - 1), mine) << "slot " << k;
        // Put the order back for the next slot.
        const char* order[] = {"Icon0", "LineIcon", "Icon1", "Icon2", "Icon3", "Icon4"};
        // Going upwards matters: putting an icon at place i leaves those already put at lower
        // places where they are.
        for (int i = 0; i < 6; ++i) icons->findChild(order[i])->setSiblingIndex(i);
    }
}

TEST_F(RaceSetUp, TheRankingPassAllocatesNothingAndKeepsTiesInRegistrationOrder) {
    open("1");
    auto& mp = *movePlayer::instance;
    m.frames(30);
    ASSERT_EQ(mp.rankingList.size(), 5u);
    EXPECT_EQ(mp.rankingList[0]->player, mp.playerObj);   // all standing: the user first
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mp.rankingList[std::size_t(i + 1)]->player, npc(i));
    // The capacity stands in for counting allocations: a list grown by doubling would end at 8,
    // not 5.
    EXPECT_EQ(mp.rankingList.capacity(), 5u);
}

TEST_F(RaceSetUp, EveryScreenControlIsAButtonBoundToTheRaceScreen) {
    open("1");
    std::vector<engine::Button*> buttons;
    m.world().find("Canvas")->getAllInChildren(buttons);
    std::set<std::string> bound;
    for (auto* b : buttons) {
        ASSERT_NE(b->target, nullptr) << b->object().name;
        EXPECT_NE(b->target->get<race::MainCanvas>(), nullptr) << b->object().name;
        EXPECT_NE(b->target->get<race::MainCanvas>()->findOperation(b->operation), nullptr) << b->operation;
        bound.insert(b->operation);
    }
    // The loop above would also pass with no buttons at all; this list makes sure that these
    // operations each have one.
    for (const char* op : {"showExitGame", "hideExitGame", "exitScence", "showRecordPanal", "coachShowRecordPanal", "goBackToApp",
                           "goHomePage", "changeAngle", "coverCameraPosition", "bgMusicMute", "connectToBle"})
        EXPECT_TRUE(bound.count(op)) << op;
}
