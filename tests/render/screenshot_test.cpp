// Runs the real binary in a virtual X display and checks its screenshots for content.
#include "engine/image/image_decode.hpp"
#include "support/backend.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

struct Shot {
    engine::image::Texture png;
    std::string log;
};

// Plays `script` through the stdio host in virtual time and returns the screenshot at `at` s.
Shot screenshot(const std::string& name, const std::string& script, double at, const std::string& extraFlags = "") {
    fs::path dir = fs::temp_directory_path() / ("ride-shot-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << script;
    std::string cmd = "xvfb-run -a -s '-screen 0 1280x720x24' " RIDE_BINARY " --host stdio --virtual-time --seed 7" + extraFlags +
                      " --data-dir '" + (dir / "data").string() + "' --screenshot '" + (dir / "shot.png").string() +
                      "' --screenshot-at " + std::to_string(at) + " < '" + (dir / "script.txt").string() + "' > '" +
                      (dir / "out.txt").string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    Shot s;
    std::ifstream out(dir / "out.txt");
    s.log.assign(std::istreambuf_iterator<char>(out), {});
    EXPECT_EQ(rc, 0) << s.log;
    std::ifstream f(dir / "shot.png", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    std::string error;
    if (auto t = engine::image::decodeImage(bytes, error)) s.png = std::move(*t);
    else ADD_FAILURE() << "no screenshot: " << error << "\n" << s.log;
    fs::remove_all(dir);
    return s;
}

struct Px { int r, g, b; };
Px at(const engine::image::Texture& t, int x, int y) {
    const std::uint8_t* p = &t.rgba[(std::size_t(y) * std::size_t(t.width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

// Counts pixels in a region given in fractions of the picture (y from the top).
template <class Pred> int count(const engine::image::Texture& t, float x0, float y0, float x1, float y1, Pred pred) {
    int n = 0;
    for (int y = int(y0 * float(t.height)); y < int(y1 * float(t.height)); ++y)
        for (int x = int(x0 * float(t.width)); x < int(x1 * float(t.width)); ++x) n += pred(at(t, x, y)) ? 1 : 0;
    return n;
}

bool whiteText(Px p) { return p.r > 200 && p.g > 200 && p.b > 200; }
int distinctColours(const engine::image::Texture& t) {
    std::set<int> seen;
    for (int y = 0; y < t.height; y += 4)
        for (int x = 0; x < t.width; x += 4) { Px p = at(t, x, y); seen.insert((p.r << 16) | (p.g << 8) | p.b); }
    return int(seen.size());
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
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, FreeRideScreenshot, ::testing::Values(FreeRideShot{"6", false}, FreeRideShot{"10", true}),
                         [](const ::testing::TestParamInfo<FreeRideShot>& p) { return std::string(p.param.water ? "boatRoom" : "bikeRoom"); });
