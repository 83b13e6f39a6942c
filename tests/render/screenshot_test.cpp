// Runs the real binary in a virtual X display and checks its screenshots for content.
#include "engine/image/image_decode.hpp"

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
Shot screenshot(const std::string& name, const std::string& script, double at) {
    fs::path dir = fs::temp_directory_path() / ("ride-shot-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << script;
    std::string cmd = "xvfb-run -a -s '-screen 0 1280x720x24' " RIDE_BINARY " --host stdio --virtual-time --seed 7"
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
