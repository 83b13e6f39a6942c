/*
 * Drives host::RiderModel directly, splits the lines it sends into their ten comma fields, and
 * then checks the helpers that word the ride's report. Most rides use steady(), which holds one
 * speed without wobble so that results can be worked out by hand, and ride(), which steps the
 * model and collects a line after each step. The model keeps its state between calls, so later
 * readings build on earlier ones. The random generator is passed in with a fixed seed, which makes
 * the rides repeatable.
 */
#include "engine/util/text.hpp"
#include "host/sim_report.hpp"
#include "host/sim_rider_model.hpp"

#include <gtest/gtest.h>

using host::Machine;
using host::RiderModel;
using host::RiderSettings;

namespace {
// The pieces become strings of their own, so the result outlives the line, even a temporary one as
// in fields(ride(m, 120).back()).
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    for (auto f : engine::text::split(line, ',')) out.emplace_back(f);
    return out;
}

RiderSettings steady(double kmh, Machine m = Machine::Bike) {
    RiderSettings s;
    // The result is dereferenced directly and no error text is collected, so kmh must be a speed
    // that parse accepts.
    s.profile = *host::SpeedProfile::parse("600:" + engine::text::number(kmh), nullptr);
    s.machine = m;
    s.wobble = 0;
    return s;
}

// Rides for `seconds` at two readings a second; returns every line sent.
std::vector<std::string> ride(RiderModel& m, double seconds) {
    std::vector<std::string> lines;
    // 120 seconds make 240 steps, and the last line is taken at exactly 120 s.
    for (int i = 0; i < int(seconds * 2); ++i) {
        m.advance(0.5);
        lines.push_back(m.telemetryLine());
    }
    return lines;
}
}

TEST(SimRiderModel, ReadingsFollowTheProfileAndAccumulate) {
    RiderModel m(steady(24), engine::Rng(3));
    auto lines = ride(m, 120);
    auto first = fields(lines.front()), last = fields(lines.back());
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[7], "1");                       // the machine clock never reads 0 once riding
    EXPECT_EQ(last[7], "120");
    EXPECT_NEAR(std::stod(last[0]), 24, 0.1);       // the lag is long gone after two minutes
    // Distance: 2 min at 24 km/h, less the start from standstill.
    EXPECT_NEAR(m.distanceKm(), 0.8 - 24 * 4 / 3600.0, 0.01);
    // 24 km/h for 120 s is 0.8 km; a lag of 4 s costs 24 * 4 / 3600 = 0.027 km, which leaves
    // 0.773.
    EXPECT_EQ(last[2], "0.77");
    EXPECT_EQ(last[5], "0");                         // metric
    EXPECT_EQ(last[6], "0");                         // no strokes on a bike
    EXPECT_EQ(last[8], "14");
    EXPECT_EQ(last[9], "10");
    EXPECT_NEAR(std::stod(last[3]), 24 * 3.4, 1);    // cadence follows the speed
    EXPECT_GT(std::stod(last[4]), 120);              // the heart rate rose from rest
    double prevDistance = -1, prevCalories = -1;
    long long prevSeconds = 0;
    for (auto& l : lines) {
        auto f = fields(l);
        // For "0.77" the size is 4 and the point is at 1, a difference of 3: the point and two
        // digits.
        ASSERT_EQ(f[2].size() - f[2].find('.'), 3u) << "two decimals: " << l;
        // Equal neighbours are allowed: half a second at 24 km/h adds about 0.003 km, less than
        // the last printed decimal.
        EXPECT_GE(std::stod(f[2]), prevDistance) << l;
        EXPECT_GE(std::stod(f[1]), prevCalories) << l;
        EXPECT_GE(std::stoll(f[7]), prevSeconds) << l;
        prevDistance = std::stod(f[2]);
        prevCalories = std::stod(f[1]);
        prevSeconds = std::stoll(f[7]);
    }
    EXPECT_GT(prevCalories, 5);
}

TEST(SimRiderModel, ImperialReportsMilesAndMph) {
    auto s = steady(24);
    s.imperial = true;
    RiderModel m(s, engine::Rng(3));
    auto last = fields(ride(m, 120).back());
    EXPECT_EQ(last[5], "1");
    EXPECT_NEAR(std::stod(last[0]), 24 / 1.609344, 0.1);
    // The tolerance is half of the last printed decimal, the most that rounding to two places can
    // add.
    EXPECT_NEAR(std::stod(last[2]), m.distanceKm() / 1.609344, 0.005);
}

TEST(SimRiderModel, BoatsCountStrokesAndOtherMachinesDoNot) {
    // Code 70 begins like boat scene 7 but must give a bike, so codes have to be compared whole.
    struct { const char* code; Machine machine; } scenes[] = {
        {"1", Machine::Bike}, {"4", Machine::Bike}, {"6", Machine::Bike}, {"7", Machine::Boat}, {"8", Machine::Boat},
        {"9", Machine::Boat}, {"10", Machine::Boat}, {"16", Machine::Boat}, {"17", Machine::Boat},
        {"12", Machine::Treadmill}, {"15", Machine::Treadmill}, {"70", Machine::Bike},
    };
    for (auto c : scenes) EXPECT_EQ(host::machineForScene(c.code), c.machine) << c.code;

    RiderModel boat(steady(20, Machine::Boat), engine::Rng(3));
    auto lines = ride(boat, 60);
    long long strokes = std::stoll(fields(lines.back())[6]);
    double rate = std::stod(fields(lines.back())[3]);   // strokes a minute
    EXPECT_NEAR(double(strokes), rate, 3);              // a minute at that rate, less the start
    long long prev = 0;
    for (auto& l : lines) {
        EXPECT_GE(std::stoll(fields(l)[6]), prev) << l;
        prev = std::stoll(fields(l)[6]);
    }
    RiderModel run(steady(10, Machine::Treadmill), engine::Rng(3));
    EXPECT_EQ(fields(ride(run, 60).back())[6], "0");
}

TEST(SimRiderModel, AHarderLevelSlowsTheRiderALittle) {
    RiderModel easy(steady(24), engine::Rng(3)), hard(steady(24), engine::Rng(3));
    // Seed and profile are the same for both riders, so the level alone explains the difference in
    // speed.
    hard.setDragLevel(40);
    ride(easy, 120);
    auto last = fields(ride(hard, 120).back());
    EXPECT_EQ(last[9], "40");
    EXPECT_LT(hard.speedKmh(), easy.speedKmh() * 0.95);
    EXPECT_GT(hard.speedKmh(), easy.speedKmh() * 0.8);
    // Levels outside the range are clamped to 0 and 100, not ignored: the level was 40 before this
    // call.
    hard.setDragLevel(500);
    EXPECT_EQ(hard.dragLevel(), 100);
    hard.setDragLevel(-1);
    EXPECT_EQ(hard.dragLevel(), 0);
}

TEST(SimRiderModel, TheSameSeedGivesTheSameRide) {
    RiderSettings s;   // the standard profile, with its noise
    RiderModel a(s, engine::Rng(9)), b(s, engine::Rng(9));
    EXPECT_EQ(ride(a, 30), ride(b, 30));
}

TEST(SimReport, TheUploadOutcomeSaysWhatHappened) {
    // The cases run from the earliest obstacle to the latest: race not finished, no record sent,
    // no answer in time, logged errors. With several errors the first is quoted and the rest are
    // counted, so "a" and "b" give "a (+1 more".
    struct { host::UploadFacts facts; const char* says; } cases[] = {
        {{false, 0, {}, false, 20}, "none (the race did not finish)"},
        {{true, 0, {}, false, 20}, "none (the record panel was not opened)"},
        {{true, 1, {}, false, 20}, "1 record sent, no failure logged"},
        {{true, 1, {}, true, 20}, "1 record sent, no answer within 20 s"},
        {{true, 1, {"upload failed: connection refused"}, false, 20}, "failed (1 record): upload failed: connection refused"},
        {{true, 2, {"a", "b"}, false, 20}, "failed (2 records): a (+1 more errors in the log)"},
    };
    for (auto& c : cases) EXPECT_EQ(host::uploadOutcome(c.facts), c.says);
}

TEST(SimReport, TheUsersRowIsTheMarkedOne) {
    std::vector<std::string> names;
    // The asterisk marks the user's row and is removed from the returned names. Places count from
    // 1, and 0 means that no row is marked; the list of names may be null.
    EXPECT_EQ(host::markedPlace("Ann,Bob*,Cy,Di,Ed", &names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Cy", "Di", "Ed"}));
    EXPECT_EQ(host::markedPlace(",,,,", nullptr), 0);
    EXPECT_EQ(host::clockText(65), "1:05");
    EXPECT_EQ(host::clockText(3723), "1:02:03");
}
