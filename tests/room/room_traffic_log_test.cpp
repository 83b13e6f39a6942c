/*
 * Feeds the room traffic log scripted events with explicit module times and compares the returned
 * lines as exact text, with their counts, byte sums and rounding. Table rows go through one helper
 * that joins the lines of all steps in order, while the flood case calls the log directly because
 * it first needs only the number of lines.
 */
#include "room/room_traffic_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using room::RoomTrafficLog;

namespace {

// One step at module time `at`: an event noted, or (no name) the link going quiet.
struct Step {
    double at;
    std::string name;
    bool outgoing = false;
    std::size_t bytes = 0;
};

// The log is a by-value parameter with a fresh default, so no row sees names or counts held from
// another.
std::vector<std::string> run(const std::vector<Step>& steps, RoomTrafficLog t = {}) {
    std::vector<std::string> lines;
    for (const Step& s : steps)
        for (auto& l : s.name.empty() ? t.endWindow(s.at) : t.note(s.name, s.outgoing, s.bytes, s.at)) lines.push_back(l);
    return lines;
}

} // namespace

TEST(RoomTrafficLog, AFirstEventIsSaidAtOnceRepeatsOncePerWindowAndAQuietNameIsSaidAtOnceAgain) {
    struct Case { const char* what; std::vector<Step> steps; std::vector<std::string> lines; };
    // In the steady stream the events at 4 and 8 are held (120 + 130 = 250 bytes); the one at 12
    // closes that window but counts towards the next, hence "1 more in 13 s" at 25. The echo at 4
    // gives no line: ending a window does not make a name just summed up new again.
    const Case cases[] = {
        {"one of each way", {{0, "sendMessage", false, 40}, {1, "raceChat", true, 90}, {2, ""}},
         {"room: got sendMessage (40 bytes)", "room: sent raceChat (90 bytes)"}},
        {"a steady stream, summed up by the first event after each window",
         {{0, "obtainPlayerTransform", false, 100}, {4, "obtainPlayerTransform", false, 120}, {8, "obtainPlayerTransform", false, 130},
          {12, "obtainPlayerTransform", false, 10}, {25, "sendPlayerTransform", true, 7}},
         {"room: got obtainPlayerTransform (100 bytes)", "room: got obtainPlayerTransform, 2 more in 12 s (250 bytes)",
          "room: got obtainPlayerTransform, 1 more in 13 s (10 bytes)", "room: sent sendPlayerTransform (7 bytes)"}},
        {"back after a quiet window",
         {{0, "whoLeaveRace", false, 30}, {10, "whoLeaveRace", false, 31}, {30.04, "whoLeaveRace", false, 32}},
         {"room: got whoLeaveRace (30 bytes)", "room: got whoLeaveRace (31 bytes)", "room: got whoLeaveRace (32 bytes)"}},
        {"the same name both ways counts apart; a disconnect ends the window",
         {{0, "echo", true, 20}, {0, "echo", false, 21}, {0.5, "echo", true, 22}, {3.25, ""}, {4, "echo", true, 23}},
         {"room: sent echo (20 bytes)", "room: got echo (21 bytes)", "room: sent echo, 1 more in 3.3 s (22 bytes)"}},
        {"a name a line cannot hold", {{0, "two\nlines\x01", false, 5}}, {"room: got two?lines? (5 bytes)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.lines) << c.what;
}

TEST(RoomTrafficLog, AServerInventingNamesAddsUpUnderOneEntryAndLongNamesAreCut) {
    RoomTrafficLog t;
    std::size_t said = 0;
    const std::size_t invented = 10000;
    for (std::size_t i = 0; i < invented; ++i) said += t.note("made up " + std::to_string(i), false, 1, 0).size();
    EXPECT_EQ(said, RoomTrafficLog::kMaxNames + 1);   // each name it keeps, then "(other names)" once
    // The first surplus name already had its line, so it is taken off too; at one byte each, the
    // count is also the byte sum.
    const std::string more = std::to_string(invented - RoomTrafficLog::kMaxNames - 1);
    EXPECT_EQ(t.endWindow(10), std::vector<std::string>{"room: got (other names), " + more + " more in 10 s (" + more + " bytes)"});
    // Cut at a character's start: 21 three-byte characters fit, the 22nd does not.
    std::string wide, cut;
    for (int i = 0; i < 22; ++i) wide += "骑";
    for (int i = 0; i < 21; ++i) cut += "骑";
    EXPECT_EQ(run({{0, wide, true, 3}}), std::vector<std::string>{"room: sent " + cut + " (3 bytes)"});
}
