/*
 * Rides whole track races in a separate process and checks the rules from the countdown to the
 * final ranking. Each test feeds a script of calls, time steps and gets, then reads the printed
 * lines back by kind, such as get, host, scene or error. Several tests rely on the order in which
 * gets were asked and find an answer by its index, so adding a get to a script shifts those after
 * it. Virtual time and a given seed make a ride repeatable, which lets tests pin exact frames and
 * random draws.
 */
#include "session/pace_rider_tables.hpp"
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

using test::runRide;

namespace {
// A reading of 20 km/h, which gives the user's rider a path speed of 20 * 0.45 = 9.
const char* kRide20 = "call AppToOrvo obtainBleData 20,5,0.3,60,120,0,0,0,0,0\n";

// An empty text gives an empty list, and an item that is no number makes stof throw, which fails
// the test.
std::vector<float> numbers(const std::string& csv) {
    std::vector<float> out;
    std::stringstream ss(csv);
    for (std::string item; std::getline(ss, item, ',');) out.push_back(std::stof(item));
    return out;
}
// Splits at commas only, so a name with a space, such as Me Myself, stays one item.
std::vector<std::string> words(const std::string& csv) {
    std::vector<std::string> out;
    std::stringstream ss(csv);
    for (std::string item; std::getline(ss, item, ',');) out.push_back(item);
    return out;
}
}

// The reading at 6 seconds carries a speed, a distance and a resistance level of 10, so the four
// zeros checked below show that all of it was dropped.
TEST(TrackRace, CountdownEndsNineSecondsAfterTheSceneOpensAndEarlyReadingsChangeNothing) {
    auto r = runRide(
        "call AppToOrvo obtainSceneType 1\n"
        "advance 6\n"
        "call AppToOrvo obtainBleData 20,5,0.3,60,120,0,0,0,14,10\n"
        "get MainCanvas playerSpeed\nget MainCanvas distance\nget movePlayer selfSpeed\nget MusicManager dragValue\n"
        "wait host gameBegin 10\n"
        "advance 12\nquit\n");
    auto scenes = r.of("scene");
    ASSERT_EQ(scenes.size(), 2u);
    // These lines begin with their time, and stod stops reading at the first character that is not
    // part of the number. The second scene line is the race itself.
    double opened = std::stod(scenes[1]);
    auto begins = r.of("host");
    std::vector<double> gameBegin;
    for (auto& h : begins) if (h.find("gameBegin") != std::string::npos) gameBegin.push_back(std::stod(h));
    // The ride goes on for 12 seconds after the start, so a second gameBegin would be caught here.
    ASSERT_EQ(gameBegin.size(), 1u);
    // The start can only fall on a frame, hence a tolerance of one frame at 60 frames a second.
    EXPECT_NEAR(gameBegin[0] - opened, 9.0, 1.0 / 60 + 1e-9);
    EXPECT_EQ(r.get("MainCanvas playerSpeed"), "0");
    EXPECT_EQ(r.get("MainCanvas distance"), "0");
    EXPECT_EQ(r.get("movePlayer selfSpeed"), "0");
    EXPECT_EQ(r.get("MusicManager dragValue"), "0");
}

// A step with a second text is a get with its expected answer. The last two readings are a word in
// place of the speed and a line cut to three values. Either would bring back 9 if it were used, so
// the speed of 0 set just before must still stand.
TEST(TrackRace, ReadingsSetTheOwnRiderAtOnceAndFillTheScreen) {
    auto r = test::runSteps({
        {"call AppToOrvo obtainSceneType 7"},
        {"wait host gameBegin 20"},
        {"call AppToOrvo obtainBleData 20,5,0.3,60,120,0,7,0,14,10"},
        {"get movePlayer selfSpeed", "9"},
        {"get movePlayer selfAnimSpeed", "9"},
        {"get MainCanvas playerSpeed", "20"},
        {"get MainCanvas kmUnit", "Km"},
        {"get MainCanvas Turns", "7"},
        {"get countsPanel", "active"},   // a boat race shows its strokes
        {"get MusicManager dragValue", "10"},
        {"call AppToOrvo obtainBleData 0,5,0.3,60,120,0,7,0,14,10"},
        {"get movePlayer selfSpeed", "0"},
        {"call AppToOrvo obtainBleData not-a-speed,5,0.3,60,120,0,7,0,14,10"},   // malformed: ignored
        {"call AppToOrvo obtainBleData 20,5,0.3"},
        {"get movePlayer selfAnimSpeed", "0"},
    });
    // Seven gets follow the first reading and two come after the stop; a lower count would mean
    // that the ride ended early.
    EXPECT_EQ(r.texts("get").size(), 9u);
}

// The level starts at 10 and climbs to 13 in 0.3 seconds of holding. The reading of 40 is ignored
// while the button is down and accepted by the first reading after its release.
TEST(TrackRace, AHeldResistanceButtonKeepsTheLevelThatReadingsReport) {
    auto r = test::runSteps({
        {"call AppToOrvo obtainSceneType 1"},
        {"wait host gameBegin 20"},
        {"call AppToOrvo obtainBleData 20,5,0.3,60,120,0,0,0,14,10"},
        {"call plus pointerDown"},
        {"advance 0.3"},
        {"call AppToOrvo obtainBleData 20,5,0.3,60,120,0,0,0,14,40"},
        {"get MusicManager dragValue", "13"},   // held: the reading does not overwrite it
        {"call plus pointerUp"},
        {"call AppToOrvo obtainBleData 20,5,0.3,60,120,0,0,0,14,40"},
        {"get MusicManager dragValue", "40"},
    });
    // The last level sent to the host comes from the button. The reading of 40 that followed is
    // taken over without being sent back.
    EXPECT_EQ(r.texts("host").back(), "changeDrag@14");
}

// The number of crossings that ends a race depends on the scene: four, three or two here.
TEST(TrackRace, TheUsersLastCrossingEndsTheRaceWithTheFinalRanking) {
    struct Case { const char* code; const char* scene; int crossings; };
    for (const Case& c : {Case{"1", "bike1", 4}, Case{"8", "boat2", 3}, Case{"4", "bike4", 2}}) {
        std::string script = std::string("call AppToOrvo obtainSceneType ") + c.code + "\nwait host gameBegin 20\n" + kRide20;
        // Each second adds two answers, the finish flag at an even index and the rounds at the odd
        // one after it. The search below depends on this pairing.
        for (int s = 0; s < 420; ++s) script += "advance 1\nget movePlayer isCompleteGame\nget movePlayer selfRounds\n";
        // One more reading is sent after the finish. It would set the speed to 9, so the 10
        // expected below shows that it was ignored.
        script += std::string(kRide20) + "get movePlayer selfSpeed\nget MainCanvas endPanelRank\nget MainCanvas finalRanking\nquit\n";
        auto r = runRide(script);
        ASSERT_EQ(r.texts("scene").back(), c.scene);
        auto gets = r.texts("get");
        int finishedAt = -1;
        for (std::size_t i = 0; i + 1 < gets.size(); i += 2) {
            if (gets[i] == "movePlayer isCompleteGame true") { finishedAt = int(i); break; }
        }
        // At least 2, because the check on the second before looks one answer back, at the rounds
        // of the previous pair.
        ASSERT_GE(finishedAt, 2) << c.scene << " never finished";
        EXPECT_EQ(gets[std::size_t(finishedAt) + 1], "movePlayer selfRounds " + std::to_string(c.crossings)) << c.scene;
        // A second before, either a lap short, or on the line and waiting for the next ranking pass.
        std::string before = gets[std::size_t(finishedAt) - 1];
        EXPECT_TRUE(before == "movePlayer selfRounds " + std::to_string(c.crossings - 1) ||
                    before == "movePlayer selfRounds " + std::to_string(c.crossings)) << before;
        // Two answers make a second, so an index of 600 is 300 seconds, or 5 minutes.
        double minutes = finishedAt / 2 / 60.0;
        EXPECT_GT(minutes, 3.0) << c.scene;
        EXPECT_LT(minutes, 8.0) << c.scene;
        // After the finish the rider rolls on at 10 and readings move nothing.
        EXPECT_EQ(r.get("movePlayer selfSpeed"), "10");
        EXPECT_EQ(r.get("MainCanvas endPanelRank"), "true");
        EXPECT_NE(r.get("MainCanvas finalRanking").find('*'), std::string::npos);
    }
}

// The user's place among the five is drawn, and the other four places take names from the table,
// each from a range of its own.
TEST(TrackRace, StartSlotsNamesAndTemplatesFollowTheDraws) {
    const auto& table = session::trackRaceNames();
    // First and last table index for each slot, both included. The ranges do not overlap, and the
    // indexes 12, 24, 36 and 48 belong to none of them.
    const int lo[5] = {0, 13, 25, 37, 49}, hi[5] = {11, 23, 35, 47, 73};
    std::set<int> slots;
    for (int seed = 1; seed <= 50; ++seed) {
        auto r = runRide("call AppToOrvo obtainUserInfo 1,Me Myself,http://x/a.jpg\ncall AppToOrvo obtainSceneType 1\nadvance 5\n"
                         "get Init randomIndex\nget Init names\nget Init templates\nquit\n",
                         "--headless --virtual-time --seed " + std::to_string(seed));
        int slot = std::stoi(r.get("Init randomIndex"));
        slots.insert(slot);
        auto names = words(r.get("Init names"));
        auto templ = words(r.get("Init templates"));
        ASSERT_EQ(names.size(), 5u);
        ASSERT_EQ(templ.size(), 5u);
        // Whatever the seed, the fifth template stays the same; the five must also all differ.
        EXPECT_EQ(templ[4], "Player 5(Clone)") << seed;
        EXPECT_EQ(std::set<std::string>(templ.begin(), templ.end()).size(), 5u);
        std::set<std::string> paceNames;
        for (int k = 0; k < 5; ++k) if (k != slot) paceNames.insert(names[std::size_t(k)]);
        EXPECT_EQ(paceNames.size(), 4u) << "seed " << seed << ": two pace riders share a name";
        for (int k = 0; k < 5; ++k) {
            if (k == slot) { EXPECT_EQ(names[std::size_t(k)], "Me Myself"); continue; }
            bool inRange = false;
            // Compares the text and not the index, since the ride prints only the name.
            for (int i = lo[k]; i <= hi[k]; ++i) inRange |= table[std::size_t(i)] == names[std::size_t(k)];
            EXPECT_TRUE(inRange) << "seed " << seed << " slot " << k << " " << names[std::size_t(k)];
        }
    }
    // Fifty fixed seeds must between them put the user in every slot.
    EXPECT_EQ(slots, (std::set<int>{0, 1, 2, 3, 4}));
}

// Names, speeds and ranking are compared together: the same seed must repeat all three, while
// another seed need change only one of them.
TEST(TrackRace, ASeedRepeatsTheWholeRace) {
    std::string script = "call AppToOrvo obtainSceneType 2\nwait host gameBegin 20\n" + std::string(kRide20) +
                         "advance 120\nget Init names\nget movePlayer npcSpeeds\nget movePlayer ranking\nquit\n";
    auto a = runRide(script, "--headless --virtual-time --seed 11");
    auto b = runRide(script, "--headless --virtual-time --seed 11");
    auto c = runRide(script, "--headless --virtual-time --seed 12");
    EXPECT_EQ(a.texts("get"), b.texts("get"));
    EXPECT_NE(a.texts("get"), c.texts("get"));
}

// The script yields 5 answers while standing, 1 with the levels and 160 while riding, 166 in all.
// Riding answers therefore start at index 6.
TEST(TrackRace, PaceRidersCreepWhileTheUserStandsAndFollowTheUsersPace) {
    std::string script = "call AppToOrvo obtainSceneType 1\nwait host gameBegin 20\nadvance 0.5\n";
    for (int f = 0; f < 5; ++f) script += "advance 0.0167\nget movePlayer npcSpeeds\n";
    script += "get movePlayer npcLevels\n" + std::string(kRide20);
    // A step of 0.0167 is just over one frame of 1/60 second. Over all 165 steps the excess is
    // about 0.006 seconds, less than a frame, so each get sees exactly one new frame.
    for (int f = 0; f < 160; ++f) script += "advance 0.0167\nget movePlayer npcSpeeds\n";
    script += "quit\n";
    auto r = runRide(script);
    auto gets = r.texts("get");
    ASSERT_EQ(gets.size(), 166u);
    // Keeps what follows the last space; the lists are joined by commas without spaces, so that is
    // the whole list.
    auto strip = [](const std::string& g) { return g.substr(g.rfind(' ') + 1); };
    // Standing: a fresh speed in [0, 2.5] for every pace rider on every frame.
    std::vector<float> prev;
    for (int f = 0; f < 5; ++f) {
        auto v = numbers(strip(gets[std::size_t(f)]));
        ASSERT_EQ(v.size(), 4u);
        for (float x : v) { EXPECT_GE(x, 0); EXPECT_LE(x, 2.5f); }
        if (!prev.empty()) {
            EXPECT_NE(v, prev);
        }
        prev = v;
    }
    auto levels = numbers(strip(gets[5]));
    // Riding at 9: re-paced every 51 frames, level 2 into [8, 11], the others into [8, 9].
    std::vector<std::vector<float>> riding;
    for (int f = 0; f < 160; ++f) riding.push_back(numbers(strip(gets[std::size_t(6 + f)])));
    int changes = 0;
    for (int f = 1; f < 160; ++f) {
        // Between two re-pacings all four speeds must stay the same; the limits are checked only
        // on frames where something changed.
        if (riding[std::size_t(f)] == riding[std::size_t(f - 1)]) continue;
        ++changes;
        for (int i = 0; i < 4; ++i) {
            float x = riding[std::size_t(f)][std::size_t(i)];
            // The user's speed is 9: the lower limit lies 1 below it, and the upper one is 9
            // itself, or 2 more for a rider of level 2.
            float top = levels[std::size_t(i)] == 2 ? 11 : 9;
            EXPECT_GE(x, 8 - 1e-4f) << "frame " << f;
            EXPECT_LE(x, top + 1e-4f) << "frame " << f;
        }
    }
    EXPECT_EQ(changes, 3);   // frames 51, 102 and 153 of riding
}

// Calls operations by name, some with a rider's name as argument. The later ones are checked only
// for raising no error, and the last second of ride time lets whatever they started run.
TEST(TrackRace, OperationsNoModuleCodeCallsAreReachableByName) {
    auto r = runRide(
        "call AppToOrvo obtainSceneType 3\nwait host gameBegin 20\n" + std::string(kRide20) +
        "call movePlayer stopNpc\nget movePlayer npcSpeeds\n"
        "call movePlayer changeNpcSpeedBySelf\n"
        "call Init beginMoveNPC\nget Init rates\n"
        "call movePlayer abortCountToOrvo x\n"
        "get movePlayer selfSpeed\nget MainCanvas signalBreak\nget MainCanvas UIElements\n"
        + std::string(kRide20) + "get movePlayer selfSpeed\n"
        "call movePlayer ss\ncall movePlayer changeTo2D\ncall Init showCutdown\ncall Init thirdPartNpcSpeed Player 2(Clone)\n"
        "call Init standardRules Player 1(Clone)\ncall movePlayer stopPlayer\nadvance 1\nquit\n");
    // The message is built only when the check fails, so front is never called on an empty list.
    EXPECT_TRUE(r.of("error").empty()) << r.of("error").front();
    EXPECT_EQ(r.get("movePlayer npcSpeeds"), "0,0,0,0");
    EXPECT_EQ(r.get("Init rates"), "");   // every pace rider took a rate of its own
    auto gets = r.texts("get");
    // Answers 0 and 1 are the speeds and the rates. From 2 on they describe the state after the
    // abort: the rider stands, the signal counts as broken and the screen elements are hidden.
    EXPECT_EQ(gets[2], "movePlayer selfSpeed 0");
    EXPECT_EQ(gets[3], "MainCanvas signalBreak true");
    EXPECT_EQ(gets[4], "MainCanvas UIElements false");
    EXPECT_EQ(gets[5], "movePlayer selfSpeed 0");   // readings after a signal break are ignored
}
