/*
 * Checks the two text inputs of the simulated ride without starting a process: SpeedProfile turns
 * seconds:speed segments into a target speed for a given moment, and Replay turns a recording into
 * readings that are released by time. Both give an empty result for bad input and write the reason
 * through the error pointer, so the tables of bad input check the message too. due() hands out a
 * reading once, so a Replay is read forwards in time.
 */
#include "host/sim_profile.hpp"
#include "host/sim_replay.hpp"

#include <gtest/gtest.h>

using host::Replay;
using host::SpeedProfile;

TEST(SimProfile, SegmentsHoldOrRampAndTheLastSpeedHoldsAfterTheEnd) {
    std::string err;
    auto p = SpeedProfile::parse("10:20, 20:10-30 ,5:0", &err);
    ASSERT_TRUE(p) << err;
    EXPECT_DOUBLE_EQ(p->totalSeconds(), 35);
    // The segments cover 0 to 10, 10 to 30 and 30 to 35 s, and a boundary already belongs to the
    // next one: 10 s gives 10, not 20. At 20 s the ramp is halfway, 10 + (30 - 10) * 10 / 20 = 20.
    struct { double t, kmh; } cases[] = {{0, 20}, {9.9, 20}, {10, 10}, {20, 20}, {29.99, 29.99}, {30, 0}, {1000, 0}};
    for (auto c : cases) EXPECT_NEAR(p->targetAt(c.t), c.kmh, 1e-3) << "at " << c.t;
}

TEST(SimProfile, TheStandardProfileWarmsUpRidesSteadyAndSprints) {
    auto p = SpeedProfile::standard();
    EXPECT_NEAR(p.targetAt(0), 15, 1e-9);
    EXPECT_GT(p.targetAt(50), p.targetAt(10));
    for (double t : {70.0, 120.0, 170.0}) {
        EXPECT_GE(p.targetAt(t), 22) << t;
        EXPECT_LE(p.targetAt(t), 25) << t;
    }
    EXPECT_NEAR(p.targetAt(p.totalSeconds() - 1), 32, 1e-9);
    EXPECT_NEAR(p.targetAt(p.totalSeconds() + 600), 32, 1e-9);
}

TEST(SimProfile, BadProfilesAreRefusedWithTheSegmentNamed) {
    // "nan" and "inf" are in the table because common number parsers accept them, so a check for
    // digits alone would let them through.
    struct { const char* text; const char* says; } cases[] = {
        {"", "empty"},
        {"60", "segment 1 '60' needs the form"},
        {"60:20,abc:20", "segment 2 'abc:20': the duration"},
        {"0:20", "duration must be"},
        {"-5:20", "duration must be"},
        {"60:fast", "segment 1 '60:fast': the speed"},
        {"60:-3", "the speed"},
        {"60:20-", "the speed"},
        {"60:500", "the speed"},
        {"60:nan", "the speed"},
        {"inf:20", "duration must be"},
        {"60:20,,60:30", "segment 2 ''"},
    };
    for (auto c : cases) {
        std::string err;
        EXPECT_FALSE(SpeedProfile::parse(c.text, &err)) << c.text;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.text << " -> " << err;
    }
}

TEST(SimReplay, ReadingsComeOutWhenTheirTimeIsDueAndUnchanged) {
    std::string err;
    // The text mixes a comment, a CRLF ending, a blank line and two readings with the same time;
    // those two must come out together, in file order.
    auto r = Replay::parse("# a recording\n0.5\t1,0,0,0,0,0,0,1,0,0\r\n\n1.0\t2,x\n1.0\tthird\n", "ride.telemetry", &err);
    ASSERT_TRUE(r) << err;
    EXPECT_TRUE(r->due(0.4).empty());
    auto first = r->due(0.5);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->line, "1,0,0,0,0,0,0,1,0,0");
    auto rest = r->due(10);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0]->line, "2,x");      // sent as recorded: the module judges the line
    EXPECT_EQ(rest[1]->line, "third");
    EXPECT_TRUE(r->finished());
    EXPECT_TRUE(r->due(20).empty());
}

TEST(SimReplay, BadRecordingsNameTheFileAndLine) {
    struct { const char* text; const char* says; } cases[] = {
        {"", "ride.telemetry: holds no readings"},
        {"# only a comment\n", "holds no readings"},
        {"1\t20,0,0,0,0,0,0,1,0,0\n20,0,0,0,0,0,0,2,0,0\n", "ride.telemetry:2: expected <seconds><TAB>"},
        {"soon\t20\n", "ride.telemetry:1: the time 'soon'"},
        {"-1\t20\n", ":1: the time '-1'"},
        {"5\ta\n4\tb\n", ":2: the time 4 is earlier"},
    };
    for (auto c : cases) {
        std::string err;
        EXPECT_FALSE(Replay::parse(c.text, "ride.telemetry", &err)) << c.text;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.text << " -> " << err;
    }
    std::string err;
    EXPECT_FALSE(Replay::load("/nonexistent/ride.telemetry", &err));
    EXPECT_NE(err.find("/nonexistent/ride.telemetry: cannot be opened"), std::string::npos) << err;
}
