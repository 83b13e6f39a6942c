// Every ride as a rider looks at it, at the window shapes people ride with (16:9, a phone's
// 19.5:9, a tablet's 4:3), checked by pixel rules: the boat's own view looks out from the
// rower, the water has no glare blob, nothing of the world reads through an open panel, the
// free ride's ranking waits for its first step, chat lines keep to their band, the chat field
// shows that it has the keyboard, the waiting room hides the lobby behind it, and the
// head-to-head course has scenery and results whose title stands clear of the rows.
#include "render/screenshot_fixture.hpp"
#include "support/backend.hpp"

#include <algorithm>
#include <cstdlib>

using namespace test::shots;

namespace {

struct Shape { const char* name; Window win; };
const Shape kShapes[] = {{"wide16by9", {1280, 720}}, {"phone19_5by9", {2340, 1080}}, {"tablet4by3", {1024, 768}}};

// Reference pixels (1080 high, as wide as the window's shape; y up from the bottom, as laid out)
// to the picture's pixels.
struct Ref {
    const engine::image::Texture& t;
    float w() const { return 1080.f * float(t.width) / float(t.height); }
    template <class Pred> int count(float x0, float y0, float x1, float y1, Pred pred) const {
        return test::shots::count(t, x0 / w(), 1 - y1 / 1080, x1 / w(), 1 - y0 / 1080, pred);
    }
    // Window pixels per reference pixel, squared: counts scale with it.
    float area() const { return float(t.height) * float(t.height) / (1080.f * 1080.f); }
};

// The oar's and the hull's colours as the light leaves them, and a plain white.
bool ochre(Px p) { return p.b < 50 && p.r > 90 && p.g > 60 && p.r > p.g && p.r - p.b > 70; }
bool nearWhite(Px p) { return p.r > 222 && p.g > 222 && p.b > 215; }
// Sunlight on the water: pale and bluish (a white hull is warmer than blue).
bool glare(Px p) { return p.b > 200 && p.g > 185 && p.b >= p.r; }
// The middle of a glyph: the text's own white, lighter than anything the world is lit to.
bool pureWhite(Px p) { return p.r >= 254 && p.g >= 254 && p.b >= 254; }

class RideViews : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override {
        if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    }
};

// The boat race, as the user named `user` rows it: behind the boat with the exit question
// open, then from the rower's seat.
Shots boatRace(const Shape& s, const std::string& user) {
    const std::string reading = "call AppToOrvo obtainBleData 14.30,12,0.03,70,120,0,0,0,0,0\n";
    return run(std::string("boat-") + s.name + "-" + std::to_string(user.size()),
               "call AppToOrvo obtainUserInfo 7," + user + ",http://127.0.0.1:9/a.jpg\ncall AppToOrvo obtainSceneType 7\n"
               "advance 6\nwait host gameBegin 20\n" + reading + "advance 2\nscreenshot @DIR@/behind.png\n"
               "call MainCanvas showExitGame\nadvance 0.2\nscreenshot @DIR@/question.png\ncall MainCanvas hideExitGame\n"
               "call MainCanvas changeAngle\nadvance 1\nscreenshot @DIR@/seat.png\nquit\n",
               {"behind", "question", "seat"}, "", s.win);
}

} // namespace

TEST_P(RideViews, TheBoatLooksOutFromTheRowerOverWaterWithoutGlareAndNoTagShowsThroughTheQuestion) {
    const Shape s = GetParam();
    Shots a = boatRace(s, "Ann");
    Shots b = boatRace(s, "骑手小王 Alexandra Nightingale");
    ASSERT_EQ(a.png.size(), 3u) << a.log;
    ASSERT_EQ(b.png.size(), 3u) << b.log;
    const Ref seat{a["seat"]}, behind{a["behind"]};
    const float w = seat.w();
    // From the seat: neither the oars (ochre) nor the hull (white) cross the lower middle.
    EXPECT_LT(seat.count(w * 0.3f, 0, w * 0.7f, 480, ochre), int(200 * seat.area())) << s.name;
    EXPECT_LT(seat.count(w * 0.3f, 0, w * 0.7f, 480, nearWhite), int(200 * seat.area())) << s.name;
    // Behind the boat: the water below the horizon, between the minimap and the buttons along
    // the bottom, holds no blob of sunlight.
    EXPECT_LT(behind.count(400, 110, w, 470, glare), int(100 * behind.area())) << s.name;
    // The question (760 x 320, centred) over the own rider's name tag: its pixels are the same
    // whatever the tag behind it says, so nothing of the tag reads through.
    const auto& qa = a["question"];
    const auto& qb = b["question"];
    const float k = float(qa.height) / 1080;
    const int x0 = int((w / 2 - 370) * k), x1 = int((w / 2 + 370) * k), y0 = int((540 - 150) * k), y1 = int((540 + 150) * k);
    int differ = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Px p = at(qa, x, y), q = at(qb, x, y);
            differ += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 6;
        }
    EXPECT_EQ(differ, 0) << s.name << ": the name tag behind the question shows through it";
}

// The free ride: the ranking waits for its first step, chat lines fly only in their band,
// each on a bar of its own, the chat field shows the keyboard, the record panel says h:min.
TEST_P(RideViews, TheFreeRideRanksFirstKeepsChatInItsBandAndShowsTheCaret) {
    const Shape s = GetParam();
    test::Backend backend(std::string("views-free-") + s.name);
    std::string script = "call AppToOrvo obtainUserInfo 7,骑手小王 Alexandra,http://127.0.0.1:9/a.jpg\ncall AppToOrvo obtainSceneType 6\n"
                         "advance 6\nsettle 5\nadvance 0.5\nsettle 5\nscreenshot @DIR@/first.png\nadvance 2\nsettle 5\n"
                         "call AppToOrvo obtainBleData 22,40,1.35,62,118,0,0,0,0,0\n";
    for (const char* line : {"今天骑得真开心 great ride", "第二条 hello", "3rd line is a bit longer than the others", "四", "fifth",
                             "第六条消息来了", "seventh line"})
        script += std::string("type ChatInput ") + line + "\ncall BarrageInputCtrl OnSumbit\nadvance 0.2\n";
    script += "advance 2.5\nscreenshot @DIR@/chat.png\nclick ChatInput\nadvance 0.1\nscreenshot @DIR@/typing.png\n"
              "call FreeMotionUICtrl exitRace\nadvance 0.5\nget Canvas/endRecordPanel/unit0\nquit\n";
    Shots shots = run(std::string("views-free-") + s.name, script, {"first", "chat", "typing"}, backend.flags(), s.win);
    ASSERT_EQ(shots.png.size(), 3u) << shots.log;
    const Ref first{shots["first"]}, chat{shots["chat"]}, typing{shots["typing"]};
    const float w = first.w();
    // The ranking panel (top right, 470 x 430): no row before the first step, rows after it.
    auto rowBackground = near(0, 0, 0, 6);
    EXPECT_EQ(first.count(w - 490, 630, w - 40, 1000, rowBackground), 0) << s.name << ": rows before the ranking";
    EXPECT_GT(chat.count(w - 490, 630, w - 40, 1000, rowBackground), int(20000 * chat.area())) << s.name;
    // Seven lines in the air: their white text over the world only inside the band (340 from
    // the left, 280 from the right, 190 to 610 up); none right of it, where the resistance
    // panel shows, and none under the ranking.
    EXPECT_GT(chat.count(340, 190, w - 280, 610, pureWhite), int(600 * chat.area())) << s.name;
    EXPECT_LT(chat.count(w - 270, 190, w, 600, pureWhite), int(20 * chat.area())) << s.name << ": a line outside its band";
    // The chat field has the keyboard once clicked: its blue ring and caret.
    auto blue = near(45, 108, 223, 20);
    EXPECT_EQ(chat.count(20, 100, 520, 184, blue), 0) << s.name;
    EXPECT_GT(typing.count(20, 100, 520, 184, blue), int(400 * typing.area())) << s.name << ": no sign of the keyboard";
    EXPECT_NE(shots.log.find("get Canvas/endRecordPanel/unit0 active h:min"), std::string::npos) << shots.log;
}

// The waiting room over the lobby: opaque, the lobby dimmed all round, so no room button
// reads through it or beside it.
TEST_P(RideViews, TheWaitingRoomHidesTheLobbyBehindIt) {
    const Shape s = GetParam();
    std::string script = "call AppToOrvo obtainSceneType 11\nadvance 6\nscreenshot @DIR@/lobby.png\ncall pkControlCamera showLobbyRoomPanel\n";
    for (const char* name : {"骑手小王 Alexandra", "Bob", "Cid"})
        script += std::string("call pkControlCamera InstantiationPlayerSheet {\"nickName\":\"") + name + "\",\"socketId\":\"" + name +
                  "\",\"accountId\":\"1\",\"avatar\":\"http://127.0.0.1:9/x.jpg\"}\n";
    script += "advance 0.5\nscreenshot @DIR@/waiting.png\nquit\n";
    Shots shots = run(std::string("views-waiting-") + s.name, script, {"lobby", "waiting"}, "--room-server-url ws://127.0.0.1:9", s.win);
    ASSERT_EQ(shots.png.size(), 2u) << shots.log;
    const Ref lobby{shots["lobby"]}, waiting{shots["waiting"]};
    const float w = waiting.w();
    auto join = near(12, 83, 229, 14);
    EXPECT_GT(lobby.count(0, 0, w, 1080, join), int(4000 * lobby.area())) << s.name;
    EXPECT_EQ(waiting.count(0, 0, w, 1080, join), 0) << s.name << ": a room button reads through the waiting room";
    // The list's empty lower part (under three sheets, 360 to 460 up) is one colour: nothing
    // behind the panel shows in it.
    const auto& t = shots["waiting"];
    const float k = float(t.height) / 1080;
    const Px ref = at(t, int(w / 2 * k), int((1080 - 410) * k));
    auto other = [&](Px p) { return std::abs(p.r - ref.r) + std::abs(p.g - ref.g) + std::abs(p.b - ref.b) > 3; };
    EXPECT_EQ(waiting.count(w / 2 - 300, 360, w / 2 + 300, 460, other), 0) << s.name;
}

// A head-to-head race alone with the room server's pace riders: scenery beside the road (the
// fence, trees, spectators) while racing, and the results' title clear above the first row.
TEST_P(RideViews, TheHeadToHeadCourseHasSceneryAndTheResultsTitleStandsClear) {
    const Shape s = GetParam();
    test::Backend backend(std::string("views-pk-") + s.name);
    std::string script = "call AppToOrvo obtainUserInfo 40002,Ann,http://127.0.0.1:" + std::to_string(backend.port()) +
                         "/avatars/3.jpg\nwait host loadSceneType 5\ncall AppToOrvo obtainSceneType 11\nadvance 5\nsettle 5\n"
                         "call room1 isCanjoinRoom\nsettle 5\npace 45\nwait host gameBegin 30\nsettle 5\n";
    for (int i = 0; i < 3; ++i) script += "call AppToOrvo obtainBleData 32,12,0.5,80,0,0,0,0,0,0\nadvance 3\n";
    script += "screenshot @DIR@/race.png\n";
    for (int i = 0; i < 12; ++i) script += "call AppToOrvo obtainBleData 100,30,1.5,80,0,0,0,0,0,0\nadvance 10\n";
    script += "get pkInit endRankPanel\nscreenshot @DIR@/results.png\nquit\n";
    Shots shots = run(std::string("views-pk-") + s.name, script, {"race", "results"}, backend.flags(), s.win);
    ASSERT_EQ(shots.png.size(), 2u) << shots.log;
    ASSERT_NE(shots.log.find("get pkInit endRankPanel true"), std::string::npos) << shots.log;
    const Ref race{shots["race"]}, results{shots["results"]};
    const float w = race.w();
    // The fence's pale wood and the trees' greens beside the road, from the horizon down.
    auto fence = [](Px p) { return p.r > 150 && p.r < 245 && std::abs(p.r - p.g) < 14 && p.r - p.b > 10 && p.r - p.b < 45; };
    auto tree = [](Px p) { return p.g > p.r + 25 && p.g > p.b + 25 && p.g < 150; };
    EXPECT_GT(race.count(0, 0, w, 700, fence), int(1500 * race.area())) << s.name;
    EXPECT_GT(race.count(0, 500, w, 760, tree), int(300 * race.area())) << s.name;
    // The results (840 x 680, centred): the title "Results" near the top, then a gap of 34
    // with no text above the first row, which starts 130 below the panel's top.
    const float top = 540 + 340;
    EXPECT_GT(results.count(w / 2 - 200, top - 90, w / 2 + 200, top - 20, whiteText), int(300 * results.area())) << s.name;
    EXPECT_EQ(results.count(w / 2 - 380, top - 128, w / 2 + 380, top - 94, whiteText), 0) << s.name << ": the title touches row 1";
}

INSTANTIATE_TEST_SUITE_P(Shapes, RideViews, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& p) { return std::string(p.param.name); });
