// The lobby and the head-to-head race as drawn, in a virtual X display: the real binary takes
// its screenshots on the script's `screenshot` commands, so each picture shows a known moment.
#include "engine/image/image_decode.hpp"
#include "support/backend.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

struct Px { int r, g, b; };
Px at(const engine::image::Texture& t, int x, int y) {
    const std::uint8_t* p = &t.rgba[(std::size_t(y) * std::size_t(t.width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}
// Pixels in a region given in fractions of the picture (y from the top).
template <class Pred> int count(const engine::image::Texture& t, float x0, float y0, float x1, float y1, Pred pred) {
    int n = 0;
    for (int y = int(y0 * float(t.height)); y < int(y1 * float(t.height)); ++y)
        for (int x = int(x0 * float(t.width)); x < int(x1 * float(t.width)); ++x) n += pred(at(t, x, y)) ? 1 : 0;
    return n;
}
auto near(int r, int g, int b, int tol = 10) {
    return [=](Px p) { return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol; };
}
bool whiteText(Px p) { return p.r > 200 && p.g > 200 && p.b > 200; }

struct Shots {
    std::map<std::string, engine::image::Texture> png;
    std::string log;
};

// Runs `script` (with @DIR@ standing for a scratch folder) through the stdio host in virtual
// time and decodes the pictures `names` it wrote there.
Shots run(const std::string& name, std::string script, const std::vector<std::string>& names, const std::string& args) {
    fs::path dir = fs::temp_directory_path() / ("ride-pkshot-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (std::size_t p; (p = script.find("@DIR@")) != std::string::npos;) script.replace(p, 5, dir.string());
    std::ofstream(dir / "script.txt") << script;
    std::string cmd = "xvfb-run -a -s '-screen 0 1280x720x24' " RIDE_BINARY " --host stdio --virtual-time --seed 7 --window-size 1280"
                      " --data-dir '" + (dir / "data").string() + "' " + args + " < '" + (dir / "script.txt").string() + "' > '" +
                      (dir / "out.txt").string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    Shots s;
    std::ifstream out(dir / "out.txt");
    s.log.assign(std::istreambuf_iterator<char>(out), {});
    EXPECT_EQ(rc, 0) << s.log;
    for (const std::string& n : names) {
        std::ifstream f(dir / (n + ".png"), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
        std::string error;
        if (auto t = engine::image::decodeImage(bytes, error)) s.png[n] = std::move(*t);
        else ADD_FAILURE() << "no picture " << n << ": " << error << "\n" << s.log;
    }
    fs::remove_all(dir);
    return s;
}

std::string sheet(const std::string& name) {
    return "call pkControlCamera InstantiationPlayerSheet {\"nickName\":\"" + name + "\",\"socketId\":\"" + name +
           "\",\"accountId\":\"1\",\"avatar\":\"http://127.0.0.1:9/x.jpg\"}\n";
}

} // namespace

TEST(PkScreenshots, TheLobbyShowsColouredRoomButtonsAndTheWaitingRoomWithItsSheets) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    // No room server: the room states and sheets are handed in as the server would.
    std::string script = "call AppToOrvo obtainSceneType 11\nadvance 6\n"
                         "call room2 changeBtnColor {\"roomName\":\"room2\",\"playerCount\":\"5\",\"isAllowIn\":\"false\"}\n"
                         "advance 0.2\nscreenshot @DIR@/rooms.png\ncall pkControlCamera showLobbyRoomPanel\n" +
                         sheet("Ann") + sheet("Bob") + sheet("Cid") + "advance 0.5\nscreenshot @DIR@/waiting.png\nquit\n";
    Shots s = run("lobby", script, {"rooms", "waiting"}, "--room-server-url ws://127.0.0.1:9");
    ASSERT_EQ(s.png.size(), 2u) << s.log;
    const auto& rooms = s.png["rooms"];
    ASSERT_EQ(rooms.width, 1280);
    // The room list on the left: three open (blue) buttons and the racing one grey, labelled.
    EXPECT_GT(count(rooms, 0.2f, 0.15f, 0.36f, 0.7f, near(12, 83, 229)), 6000) << s.log;
    EXPECT_GT(count(rooms, 0.2f, 0.15f, 0.36f, 0.7f, near(128, 128, 128, 4)), 2000);
    EXPECT_GT(count(rooms, 0.03f, 0.15f, 0.36f, 0.7f, whiteText), 400);
    // The waiting room in the middle, hidden at first, then with one sheet per participant.
    const auto& waiting = s.png["waiting"];
    auto sheetColour = near(28, 51, 84, 12);
    EXPECT_LT(count(rooms, 0.36f, 0.3f, 0.64f, 0.6f, sheetColour), 500);
    EXPECT_GT(count(waiting, 0.36f, 0.3f, 0.64f, 0.6f, sheetColour), 8000);
    EXPECT_GT(count(waiting, 0.36f, 0.3f, 0.64f, 0.6f, whiteText), 300);
}

TEST(PkScreenshots, TheRaceShowsRidersTheLiveRankingAndThenTheResults) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    test::Backend backend("pk-shots");
    std::string s = "call AppToOrvo obtainUserInfo 40002,Ann,http://127.0.0.1:" + std::to_string(backend.port()) +
                    "/avatars/3.jpg\nwait host loadSceneType 5\ncall AppToOrvo obtainSceneType 11\nadvance 5\nsettle 5\n"
                    "call room1 isCanjoinRoom\nsettle 5\n";
    s += "pace 45\nwait host gameBegin 30\nsettle 5\n";   // the waiting room on the wall clock
    // Level with the pace riders for a while, then away to the finish.
    for (int i = 0; i < 3; ++i) s += "call AppToOrvo obtainBleData 32,12,0.5,80,0,0,0,0,0,0\nadvance 3\n";
    s += "screenshot @DIR@/race.png\n";
    for (int i = 0; i < 12; ++i) s += "call AppToOrvo obtainBleData 100,30,1.5,80,0,0,0,0,0,0\nadvance 10\n";
    s += "get pkInit endRankPanel\nscreenshot @DIR@/results.png\nquit\n";
    Shots shots = run("race", s, {"race", "results"}, backend.flags());
    ASSERT_EQ(shots.png.size(), 2u) << shots.log;
    ASSERT_NE(shots.log.find("get pkInit endRankPanel true"), std::string::npos) << shots.log;
    const auto& race = shots.png["race"];
    // Riders in their outfits around the own view, sky above, the road below.
    auto jersey = [](Px p) { return p.r > 160 && p.g < 90 && p.b < 80; };   // the first outfit, red
    auto anyOutfit = [](Px p) {
        return (p.b > 150 && p.r < 90) || (p.r > 180 && p.g > 140 && p.b < 60) || (p.g > 130 && p.r < 90 && p.b < 110);
    };
    EXPECT_GT(count(race, 0.0f, 0.3f, 1.0f, 1.0f, jersey) + count(race, 0.0f, 0.3f, 1.0f, 1.0f, anyOutfit), 200) << shots.log;
    // The live ranking at the top right: five entries with names.
    EXPECT_GT(count(race, 0.77f, 0.08f, 0.985f, 0.42f, near(28, 51, 84, 12)), 6000);
    EXPECT_GT(count(race, 0.77f, 0.08f, 0.985f, 0.42f, whiteText), 300);
    // The results over the race: the rows, the user's in blue.
    const auto& results = shots.png["results"];
    EXPECT_GT(count(results, 0.3f, 0.25f, 0.7f, 0.75f, whiteText), 500);
    EXPECT_GT(count(results, 0.3f, 0.2f, 0.7f, 0.8f, near(0, 176, 255, 30)), 60);
    EXPECT_LT(count(results, 0.77f, 0.08f, 0.985f, 0.42f, near(28, 51, 84, 12)), 500);   // the live ranking has gone
}
