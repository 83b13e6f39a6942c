// What a careless user or a sloppy machine can do to the end of a track race.
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

using test::runRide;

TEST(CarelessUser, AReadingWithoutADistanceNeverTrapsTheUserAndFormsNoRecord) {
    // The machine sent an empty distance: the exit question, the record panels and the exit
    // itself all still work, and no record goes out.
    auto r = runRide(
        "call AppToOrvo obtainSceneType 1\nwait host gameBegin 20\n"
        "call AppToOrvo obtainBleData 20,5,,60,120,0,0,0,0,0\n"
        "call MainCanvas showExitGame\nget MainCanvas toastTitle\n"
        "call MainCanvas coachShowRecordPanal\nget MainCanvas recordSpeed\n"
        "call MainCanvas showRecordPanal\nget MainCanvas endRecordPanel\nget MainCanvas uploads\n"
        "call MainCanvas exitScence\nquit\n",
        "--headless --virtual-time --seed 7 --print-log");
    EXPECT_TRUE(r.texts("error").empty()) << r.texts("error")[0];
    EXPECT_EQ(r.texts("host").back(), "backToApp");
    EXPECT_EQ(r.get("MainCanvas toastTitle"), "不足500M，不保存当前记录");
    EXPECT_EQ(r.get("MainCanvas recordSpeed"), "0");
    EXPECT_EQ(r.get("MainCanvas endRecordPanel"), "true");
    EXPECT_EQ(r.get("MainCanvas uploads"), "0");
    int said = 0;
    for (auto& l : r.texts("log")) said += l == "no sport record: the distance label '' is not a number";
    EXPECT_EQ(said, 2);   // once at the record panel, once at the exit
}

TEST(CarelessUser, AfterAConfirmedExitTheFinishDrawsNoRankingOverTheRecordPanel) {
    std::string script = "call AppToOrvo obtainSceneType 4\nwait host gameBegin 20\n"
                         "call AppToOrvo obtainBleData 20,5,0.6,60,120,0,0,0,0,0\n"
                         "call MainCanvas exitScence\n";
    for (int s = 0; s < 60; ++s) script += "advance 10\n";
    script += "get movePlayer isCompleteGame\nget MainCanvas endRecordPanel\nget MainCanvas endPanelRank\nquit\n";
    auto r = runRide(script);
    ASSERT_EQ(r.get("movePlayer isCompleteGame"), "true");   // the rider rolled over the line
    EXPECT_EQ(r.get("MainCanvas endRecordPanel"), "true");
    EXPECT_EQ(r.get("MainCanvas endPanelRank"), "false");
}

TEST(CarelessUser, AResistanceButtonHeldThroughTheWayBackIsLetGo) {
    auto r = runRide(
        "call AppToOrvo obtainSceneType 1\nwait host gameBegin 20\n"
        "call AppToOrvo obtainBleData 20,5,0.3,60,120,0,0,0,14,10\n"
        "call plus pointerDown\nadvance 0.5\nget MusicManager isDragCtrl\n"
        "call MainCanvas goBackToApp\n"
        "get plus isDown\nget MusicManager isDragCtrl\nquit\n");
    auto gets = r.texts("get");
    ASSERT_EQ(gets.size(), 3u);
    EXPECT_EQ(gets[0], "MusicManager isDragCtrl true");   // it was held
    EXPECT_EQ(gets[1], "plus isDown false");
    EXPECT_EQ(gets[2], "MusicManager isDragCtrl false");
}

#include "race/race_clock.hpp"

TEST(CarelessUser, AnAverageSpeedPastFloatRangeShowsNoInfinity) {
    EXPECT_EQ(race::averageSpeedText(3e38f, 0, 1), "0");
    EXPECT_EQ(race::averageSpeedText(1.5f, 30, 0), "3");
}
