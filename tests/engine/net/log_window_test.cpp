/*
 * Feeds timed lines to a LogWindow and compares the texts it hands back. run() plays a list of
 * steps, noting a line or flushing, and joins all results into one list, so a whole sequence is
 * checked at once. Times are passed in with each call, so windows of many seconds need no waiting.
 */
#include "engine/net/log_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::net::LogWindow;

namespace {

// One step at time `at`: a line of `kind` noted, or (no kind) the window flushed.
struct Step {
    double at;
    std::string kind;
    std::string text = {};
};

std::vector<std::string> run(const std::vector<Step>& steps) {
    LogWindow w;
    std::vector<std::string> lines;
    for (const Step& s : steps)
        for (auto& l : s.kind.empty() ? w.flush(s.at) : w.note(s.kind, s.text, true, s.at)) lines.push_back(l.text);
    return lines;
}

} // namespace

TEST(LogWindow, AKindIsSaidInFullOnceThenCountedPerWindow) {
    struct Case { const char* what; std::vector<Step> steps; std::vector<std::string> lines; };
    // In the steady stream, the line that closes a window belongs to the next count: b at 4 is
    // reported at 12 as "1 more in 12 s", then c at 12 and d at 13 are reported at 30 as "2 more
    // in 18 s".
    const Case cases[] = {
        {"different kinds each said", {{0, "bad packet", "bad packet: 9x"}, {1, "empty frame", "empty frame"}},
         {"bad packet: 9x", "empty frame"}},
        {"a flood within one window, counted when flushed",
         {{0, "bad packet", "bad packet: 1"}, {1, "bad packet", "bad packet: 2"}, {2, "bad packet", "bad packet: 3"}, {2.5, ""}},
         {"bad packet: 1", "bad packet: 2 more in 2.5 s"}},
        {"a steady stream: one count per window, never the full line again",
         {{0, "k", "k: a"}, {4, "k", "k: b"}, {12, "k", "k: c"}, {13, "k", "k: d"}, {30, "k", "k: e"}},
         {"k: a", "k: 1 more in 12 s", "k: 2 more in 18 s"}},
        {"back after a quiet window, said in full again",
         {{0, "k", "k: a"}, {10, "k", "k: b"}, {30, "k", "k: c"}}, {"k: a", "k: b", "k: c"}},
        {"a flush with nothing counted says nothing", {{0, "k", "k: a"}, {1, ""}, {1, ""}}, {"k: a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.lines) << c.what;
}

TEST(LogWindow, InventedKindsAddUpUnderOneEntry) {
    LogWindow w;
    std::size_t said = 0;
    for (std::size_t i = 0; i < LogWindow::kMaxKinds + 500; ++i) said += w.note("kind " + std::to_string(i), "x", false, 0).size();
    // Each of the first kMaxKinds kinds is said, and so is the first of the 500 beyond them; the
    // other 499 are left for the flush.
    EXPECT_EQ(said, LogWindow::kMaxKinds + 1);
    auto counts = w.flush(1);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].text, "(other lines): 499 more in 1 s");
}
