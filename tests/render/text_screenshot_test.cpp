// Names and chat lines in every script, as riders pick them, drawn by the real binary: the rank
// entry and the name tag of the track race, and in the free ride the name tag, a chat line flying
// across and the record panel.
#include "render/screenshot_fixture.hpp"
#include "support/backend.hpp"

#include <algorithm>

using namespace test::shots;

namespace {

// Saturated colour, which white text and the panels' dark blue are not: the emoji's.
bool vivid(Px p) {
    const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
    return hi > 150 && hi - lo > 90;
}
// The ranking's text: white, or green for the user's own row.
bool rankText(Px p) { return whiteText(p) || (p.g > 180 && p.r < 160 && p.b < 160); }

// A region of a 1280 x 720 picture in pixels, y from the top.
template <class Pred> int pixels(const engine::image::Texture& t, int x0, int y0, int x1, int y1, Pred pred) {
    return count(t, float(x0) / 1280, float(y0) / 720, float(x1) / 1280, float(y1) / 720, pred);
}

struct Name { const char* text; bool emoji; };
const Name kNames[] = {{"\U0001F6B4 Ann", true}, {"سارة", false}, {"骑手小王", false}, {"Ann 骑手 سارة \U0001F44D", true}};

std::string userInfo(const Name& n) { return std::string("call AppToOrvo obtainUserInfo 7,") + n.text + ",http://127.0.0.1:9/a.jpg\n"; }

} // namespace

TEST(TextScreenshots, TheTrackRaceShowsEveryNameInItsRankEntryAndItsTag) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    int n = 0;
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.text);
        Shots s = run("race-name" + std::to_string(n++),
                      userInfo(name) + "call AppToOrvo obtainSceneType 1\nadvance 6\nwait host gameBegin 20\n"
                      "call AppToOrvo obtainBleData 14.30,12,0.03,70,120,0,0,0,0,0\nadvance 2\nscreenshot @DIR@/race.png\nquit\n",
                      {"race"});
        const auto& t = s["race"];
        ASSERT_EQ(t.width, 1280) << s.log;
        // The user leads at the start: the first rank entry, right of its place number.
        EXPECT_GT(pixels(t, 1060, 64, 1250, 94, rankText), 40);
        // The tag over the own rider, in the middle.
        EXPECT_GT(pixels(t, 440, 312, 840, 350, whiteText), 120);
    }
}

TEST(TextScreenshots, TheFreeRideShowsEveryNameInItsTagItsChatLineAndItsRecord) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    test::Backend backend("shot-names");
    int n = 0;
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.text);
        const std::string script = userInfo(name) +
                                   "call AppToOrvo obtainSceneType 6\n"
                                   "advance 6\nsettle 5\nadvance 1.2\nsettle 5\nadvance 0.5\nsettle 5\n"
                                   "call AppToOrvo obtainBleData 22,40,1.35,62,118,0,0,0,0,0\n"
                                   "type ChatInput " + name.text + "\ncall BarrageInputCtrl OnSumbit\nadvance 3\n"
                                   "get BarrageInputCtrl shown\nscreenshot @DIR@/ride.png\n"
                                   "call FreeMotionUICtrl showEndRecord\nadvance 1\nscreenshot @DIR@/record.png\nquit\n";
        Shots s = run("free-name" + std::to_string(n++), script, {"ride", "record"}, backend.flags());
        const auto& ride = s["ride"];
        const auto& record = s["record"];
        ASSERT_EQ(ride.width, 1280) << s.log;
        ASSERT_EQ(record.width, 1280) << s.log;
        EXPECT_NE(s.log.find(std::string("get BarrageInputCtrl shown ") + name.text), std::string::npos) << s.log;
        // The own rider's tag in the middle, and the chat line three seconds into its flight
        // across the right half, under the ranking.
        EXPECT_GT(pixels(ride, 440, 300, 840, 338, whiteText), 120);
        EXPECT_GT(pixels(ride, 760, 306, 1280, 520, whiteText), 120);
        // The record panel's name over its dark panel; an emoji keeps its colours there.
        EXPECT_GT(pixels(record, 390, 272, 890, 312, whiteText), 120);
        const int coloured = pixels(record, 390, 272, 890, 312, vivid);
        if (name.emoji) EXPECT_GT(coloured, 40);
        else EXPECT_EQ(coloured, 0);
    }
}
