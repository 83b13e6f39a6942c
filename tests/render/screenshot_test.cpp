// Runs the real binary in a virtual X display and checks its screenshots for content.
#include "render/screenshot_fixture.hpp"
#include "support/backend.hpp"

using namespace test::shots;

namespace {

struct Shot {
    engine::image::Texture png;
    std::string log;
};

// The picture at `at` seconds of module time of `script`.
Shot screenshot(const std::string& name, const std::string& script, double at, const std::string& extraFlags = "") {
    Shots s = run(name, script, {"shot"}, extraFlags + " --screenshot @DIR@/shot.png --screenshot-at " + std::to_string(at));
    return {s["shot"], s.log};
}

} // namespace

TEST(Screenshots, TheLoadingScreenShowsItsTitleAndBar) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    Shot s = screenshot("loading", "advance 2\nquit\n", 1.5);
    const auto& t = s.png;
    ASSERT_EQ(t.width, 1280);
    ASSERT_EQ(t.height, 720);
    EXPECT_GT(distinctColours(t), 8);
    // The title "Loading" sits at 62 % of the height from the bottom, centred.
    EXPECT_GT(count(t, 0.4f, 0.33f, 0.6f, 0.43f, whiteText), 200);
    EXPECT_EQ(count(t, 0.0f, 0.05f, 0.15f, 0.2f, whiteText), 0);
    // The bar at 40 % from the bottom, 1200 of 1920 wide: lighter than the background.
    Px bg = at(t, 640, 150), bar = at(t, 640, int(720 * 0.6f));
    EXPECT_GT(bar.r + bar.g + bar.b, bg.r + bg.g + bg.b + 30);
}

TEST(Screenshots, TheRaceShowsRidersReadingsAndChineseNames) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string reading = "call AppToOrvo obtainBleData 20,5,0.3,60,120,0,0,0,0,0\n";
    Shot s = screenshot("race", "call AppToOrvo obtainSceneType 1\nadvance 6\nwait host gameBegin 20\n" + reading +
                                    "advance 1\n" + reading + "advance 1\nquit\n", 15);
    const auto& t = s.png;
    ASSERT_EQ(t.width, 1280);
    EXPECT_GT(distinctColours(t), 200);
    // Sky above, ground below.
    Px sky = at(t, 640, 20), ground = at(t, 1000, 500);
    EXPECT_GT(sky.b, sky.r);
    EXPECT_GT(ground.g, ground.b);
    // The rider the camera follows: skin-coloured pixels at the middle of the lower half.
    auto skin = [](Px p) { return p.r > 120 && p.r - p.b > 40 && p.g > 80 && p.r - p.g > 15 && p.r - p.g < 90; };
    EXPECT_GT(count(t, 0.42f, 0.5f, 0.58f, 0.98f, skin), 40);
    // Readings panel (top left) and ranking (top right) carry text; the ranking holds the
    // pace riders, some with Chinese names.
    EXPECT_GT(count(t, 0.02f, 0.03f, 0.33f, 0.3f, whiteText), 300);
    EXPECT_GT(count(t, 0.8f, 0.08f, 0.98f, 0.3f, whiteText), 300);
    // The minimap at the bottom left: the track line.
    EXPECT_GT(count(t, 0.02f, 0.66f, 0.19f, 0.97f, [](Px p) { return p.r > 200 && p.g > 200; }), 200);
}

// The free rides: the open world, the own rider with its name tag, the ranking of everybody in
// the room and a chat line flying across. The room is the real backend's.
struct FreeRideShot { const char* code; bool water; };
class FreeRideScreenshot : public ::testing::TestWithParam<FreeRideShot> {};

TEST_P(FreeRideScreenshot, ShowsTheWorldTheRankingAndTheBarrage) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    test::Backend backend(std::string("shot-free-ride-") + GetParam().code);
    {
        const FreeRideShot c = GetParam();
        // Virtual time holds still while `settle` waits for the room's answers.
        std::string script = std::string("call AppToOrvo obtainUserInfo 7,Ann,http://127.0.0.1:9/a.jpg\ncall AppToOrvo obtainSceneType ") +
                             c.code + "\nadvance 6\nsettle 5\nadvance 1.2\nsettle 5\nadvance 0.5\nsettle 5\n"
                             "call AppToOrvo obtainBleData 22,40,1.35,62,118,0,0,0,0,0\n"
                             "type ChatInput 今天骑得真开心 great ride\ncall BarrageInputCtrl OnSumbit\nadvance 4\n"
                             "get FreeMotionInit ownRider\nget BarrageInputCtrl shown\nquit\n";
        Shot s = screenshot(std::string("free") + c.code, script, 11.4, backend.flags());
        const auto& t = s.png;
        ASSERT_EQ(t.width, 1280) << s.log;
        ASSERT_NE(s.log.find("get FreeMotionInit ownRider "), std::string::npos) << s.log;
        EXPECT_GT(distinctColours(t), 200);
        Px sky = at(t, 640, 250);
        EXPECT_GT(sky.b, sky.r) << c.code;
        // Grass or water beside the roads in the lower half.
        auto land = [](Px p) { return p.g > p.r + 20 && p.g > p.b + 20; };
        auto water = [](Px p) { return p.b > p.r + 40 && p.b > p.g; };
        if (c.water) EXPECT_GT(count(t, 0.0f, 0.52f, 1.0f, 0.9f, water), 20000) << c.code;
        else EXPECT_GT(count(t, 0.0f, 0.52f, 1.0f, 0.9f, land), 20000) << c.code;
        // The own rider's name tag at the middle, and the barrage line over the world.
        EXPECT_NE(s.log.find("get BarrageInputCtrl shown 今天骑得真开心 great ride"), std::string::npos) << s.log;
        // The ranking, top right, and the readings, top left, carry text.
        EXPECT_GT(count(t, 0.75f, 0.03f, 0.98f, 0.4f, whiteText), 300) << c.code;
        EXPECT_GT(count(t, 0.02f, 0.03f, 0.33f, 0.3f, whiteText), 300) << c.code;
        // The minimap over the chat (30 to 310 across, 190 to 470 up of 1920 x 1080): the
        // routes (white roads, light blue water), the user's orange marker and the pace riders'
        // blue ones.
        const float x0 = 40.f / 1920, x1 = 300.f / 1920, y0 = 1 - 460.f / 1080, y1 = 1 - 200.f / 1080;
        auto route = [](Px p) { return p.r > 120 && p.g > 170 && p.b > 190; };
        EXPECT_GT(count(t, x0, y0, x1, y1, route), 600) << c.code;
        EXPECT_GT(count(t, x0, y0, x1, y1, near(255, 176, 32, 30)), 60) << c.code;
        EXPECT_GT(count(t, x0, y0, x1, y1, near(61, 139, 255, 30)), 100) << c.code;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, FreeRideScreenshot, ::testing::Values(FreeRideShot{"6", false}, FreeRideShot{"10", true}),
                         [](const ::testing::TestParamInfo<FreeRideShot>& p) { return std::string(p.param.water ? "boatRoom" : "bikeRoom"); });

// The race screen on the window shapes people ride with: the readings hold the top-left corner
// and the ranking the top-right one, the buttons the bottom right, the world fills the rest
// with no bars, and the speed and the distance stand apart ("14.30" and "0.03", not "14.30.03").
struct Aspect { const char* name; Window win; };
class AspectScreenshot : public ::testing::TestWithParam<Aspect> {};

TEST_P(AspectScreenshot, TheRaceScreenHoldsTheCornersOfTheWindow) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const Aspect a = GetParam();
    const std::string reading = "call AppToOrvo obtainBleData 14.30,12,0.03,70,120,0,0,0,0,0\n";
    Shots s = run(std::string("aspect-") + a.name,
                  "call AppToOrvo obtainUserInfo 7,Ann,http://127.0.0.1:9/a.jpg\ncall AppToOrvo obtainSceneType 1\nadvance 6\n"
                  "wait host gameBegin 20\n" + reading + "advance 2\nscreenshot @DIR@/race.png\nquit\n",
                  {"race"}, "", a.win);
    const auto& t = s["race"];
    ASSERT_EQ(t.width, a.win.width) << s.log;
    // Reference pixels (1080 high, as wide as the window's shape) to fractions of the picture.
    const float refW = 1080.f * float(a.win.width) / float(a.win.height);
    auto region = [&](float x0, float y0, float x1, float y1, auto pred) {   // y up from the bottom, as laid out
        return count(t, x0 / refW, 1 - y1 / 1080, x1 / refW, 1 - y0 / 1080, pred);
    };
    auto blue = near(45, 108, 223, 30);
    // No bars: sky at the top edge's middle, ground at the bottom corners' side.
    auto black = [](Px p) { return p.r + p.g + p.b < 30; };
    EXPECT_EQ(region(refW * 0.4f, 1070, refW * 0.6f, 1080, black), 0) << a.name;
    EXPECT_EQ(region(0, 0, 10, 400, black) + region(refW - 10, 0, refW, 400, black), 0) << a.name;
    // The readings in the top-left corner: the speed, a clear gap, the distance.
    EXPECT_GT(region(60, 930, 215, 1000, whiteText), 300) << a.name;
    EXPECT_EQ(region(228, 920, 290, 1010, whiteText), 0) << a.name << ": the speed runs into the distance";
    EXPECT_GT(region(295, 930, 410, 1000, whiteText), 150) << a.name;
    // The ranking in the top-right corner, the buttons at the bottom right, by the window's edge.
    EXPECT_GT(region(refW - 390, 730, refW - 30, 1050, whiteText), 300) << a.name;
    const float k = float(a.win.height) / 1080;   // window pixels per reference pixel
    EXPECT_GT(region(refW - 520, 20, refW - 230, 80, blue), int(2000 * k * k)) << a.name;
    EXPECT_EQ(region(refW - 1000, 0, refW - 560, 100, blue), 0) << a.name;
}

INSTANTIATE_TEST_SUITE_P(Windows, AspectScreenshot,
                         ::testing::Values(Aspect{"wide16by9", {1280, 720}}, Aspect{"phone19_5by9", {1170, 540}},
                                           Aspect{"tablet4by3", {1024, 768}}),
                         [](const ::testing::TestParamInfo<Aspect>& p) { return std::string(p.param.name); });

// Without a size the window takes two thirds of the display in its shape; full screen takes it
// all. Either way the picture fills the window.
TEST(Screenshots, TheWindowFollowsTheDisplay) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const Window display{1100, 800};
    const std::string script = "advance 2\nscreenshot @DIR@/shot.png\nquit\n";
    Shots own = run("own-size", script, {"shot"}, "", {733, 533}, display);
    Shots full = run("fullscreen", script, {"shot"}, "--fullscreen", display, display);
    for (Shots* s : {&own, &full}) {
        const auto& t = (*s)["shot"];
        ASSERT_GT(t.width, 0) << s->log;
        // The loading screen's backdrop reaches every edge: no bars.
        auto backdrop = near(16, 35, 63, 6);
        EXPECT_GT(count(t, 0, 0, 0.01f, 1, backdrop), t.height / 200 * 9) << s->log;
        EXPECT_GT(count(t, 0.99f, 0, 1, 1, backdrop), t.height / 200 * 9);
    }
}

// F11 through the window's own event queue, as the keyboard's keys come: full screen fills the
// display, a second press gives the window its own size back (two thirds of the display for a
// window that opened full screen). The loading screen's backdrop reaches every edge of each
// picture, so the window is as big as the size it reports.
TEST(Screenshots, F11TurnsFullScreenOnAndOff) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const Window display{1280, 720};
    struct Case { const char* name; const char* args; Window first, second; };
    const Case cases[] = {{"f11-windowed", "--window-size 800x450", {800, 450}, display},
                          {"f11-fullscreen", "--fullscreen", display, {853, 480}}};
    const std::string script = "advance 2\nscreenshot @DIR@/a.png\nkey F11\nadvance 0.5\nscreenshot @DIR@/b.png\n"
                               "key F11\nadvance 0.5\nscreenshot @DIR@/c.png\nkey NoSuchKey\nquit\n";
    auto backdrop = near(16, 35, 63, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shots s = runPictures(c.name, script, {{"a", c.first}, {"b", c.second}, {"c", c.first}}, c.args, c.first, display);
        ASSERT_EQ(s.png.size(), 3u) << s.log;
        for (const char* name : {"a", "b", "c"}) {
            const auto& t = s[name];
            EXPECT_GT(count(t, 0, 0, 0.01f, 1, backdrop), t.height / 200 * 9) << name << "\n" << s.log;
            EXPECT_GT(count(t, 0.99f, 0, 1, 1, backdrop), t.height / 200 * 9) << name;
            EXPECT_GT(count(t, 0, 0.99f, 1, 1, backdrop), t.width / 200 * 9) << name;
            EXPECT_GT(count(t, 0, 0, 1, 0.01f, backdrop), t.width / 200 * 9) << name;
        }
        EXPECT_NE(s.log.find("error there is no key named 'NoSuchKey'"), std::string::npos) << s.log;
        EXPECT_EQ(s.log.find("full screen"), std::string::npos) << s.log;
    }
}
