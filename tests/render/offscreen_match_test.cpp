// The window and an embedding host draw the same picture: the example offscreen host (EGL, no
// window, built against the installed package) races a seeded track race, and `ride-window`
// plays exactly the host calls it made, at the same frames, through the stdio host; the last
// frame of each is compared pixel by pixel.
#include "render/screenshot_fixture.hpp"
#include "support/backend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>

using namespace test::shots;

namespace {

const std::string kOffscreenHost = std::string(RIDE_EXAMPLES_DIR) + "/offscreen-host";

std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The stdio script of the calls the offscreen host made, from its --verbose lines
// ("   15.117 s  module: gameBegin", "   16.117 s  reading: 20.0,..."): each answer at the frame
// the host gave it, then the rest of the run, then the screenshot.
std::string scriptOf(const std::string& verbose, const std::string& userInfo, const std::string& scene, double seconds) {
    std::ostringstream s;
    s << "call AppToOrvo obtainUserInfo " << userInfo << "\ncall AppToOrvo obtainBleState true\n";
    static const std::regex line(R"(^\s*([0-9]+\.[0-9]+) s  (module|reading): (.*)$)");
    long frame = 0;
    auto advanceTo = [&](long f) {
        if (f > frame) s << "advance " << double(f - frame) / 60.0 << "\n";
        frame = std::max(frame, f);
    };
    std::istringstream in(verbose);
    bool sceneSent = false;
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        const std::string what = m[2], text = m[3];
        std::string call;
        if (what == "reading") call = "obtainBleData " + text;
        else if (text == "loadSceneType" && !sceneSent) { call = "obtainSceneType " + scene; sceneSent = true; }
        else if (text == "tellMeBleState" || text == "connectToBle") call = "obtainBleState true";
        if (call.empty()) continue;
        advanceTo(std::lround(std::stod(m[1]) * 60));
        s << "call AppToOrvo " << call << "\n";
    }
    advanceTo(std::lround(seconds * 60));
    s << "screenshot @DIR@/window.png\nquit\n";
    return s.str();
}

} // namespace

TEST(OffscreenMatch, TheEmbeddingHostAndTheWindowDrawTheSameMomentOfARaceAlike) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    if (!std::filesystem::exists(kOffscreenHost)) GTEST_SKIP() << kOffscreenHost << " is missing: ./run build makes it";
    test::Backend backend("offscreen-match");
    const std::filesystem::path dir = test::scratchDir("offscreen-match");
    const double seconds = 18;   // the race starts 15 s in: three seconds of riding
    const std::string cmd = kOffscreenHost + " --scene 2 --seconds 18 --size 640x360 --seed 7 --verbose" +
                            " --web-base-url " + backend.web() + " --room-server-url " + backend.room() +
                            " --data-dir '" + (dir / "data").string() + "' --out '" + (dir / "host.png").string() +
                            "' > '" + (dir / "host.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir / "host.txt");
    const std::string verbose = slurp(dir / "host.txt");
    ASSERT_NE(verbose.find("module: gameBegin"), std::string::npos) << "the race never began:\n" << verbose;
    ASSERT_NE(verbose.find("reading: "), std::string::npos) << verbose;

    const std::string origin = "http://127.0.0.1:" + std::to_string(backend.port());
    const std::string script = scriptOf(verbose, "10001,Ann," + origin + "/avatars/3.jpg", "2", seconds);
    Shots shots = run("offscreen-match", script, {"window"}, backend.flags(), {640, 360});
    ASSERT_TRUE(shots.png.count("window")) << shots.log;

    std::string error;
    const std::string bytes = slurp(dir / "host.png");
    auto host = engine::image::decodeImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error);
    ASSERT_TRUE(host) << error;
    const engine::image::Texture& win = shots["window"];
    ASSERT_EQ(host->width, win.width);
    ASSERT_EQ(host->height, win.height);
    // The same frame through the same renderer: only rounding where the window laid its cached
    // picture of the widgets over the world and the host drew them straight (a level or two).
    int differ = 0, worst = 0;
    for (int y = 0; y < win.height; ++y)
        for (int x = 0; x < win.width; ++x) {
            const Px a = at(*host, x, y), b = at(win, x, y);
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            worst = std::max(worst, d);
            differ += d > 4 ? 1 : 0;
        }
    EXPECT_EQ(differ, 0) << "pixels differing by more than 4 levels (worst " << worst << "); script:\n" << script;
}
