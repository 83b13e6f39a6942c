// The lobby and the head-to-head race as drawn, in a virtual X display: the real binary takes
// its screenshots on the script's `screenshot` commands, so each picture shows a known moment.
#include "render/screenshot_fixture.hpp"
#include "support/backend.hpp"

using namespace test::shots;

namespace {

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
    // A smaller window: the waiting room runs on the wall clock, drawing all the while.
    Shots shots = run("race", s, {"race", "results"}, backend.flags(), {960, 540});
    ASSERT_EQ(shots.png.size(), 2u) << shots.log;
    ASSERT_NE(shots.log.find("get pkInit endRankPanel true"), std::string::npos) << shots.log;
    const auto& race = shots.png["race"];
    // Riders in their outfits around the own view, sky above, the road below.
    auto jersey = [](Px p) { return p.r > 160 && p.g < 90 && p.b < 80; };   // the first outfit, red
    auto anyOutfit = [](Px p) {
        return (p.b > 150 && p.r < 90) || (p.r > 180 && p.g > 140 && p.b < 60) || (p.g > 130 && p.r < 90 && p.b < 110);
    };
    EXPECT_GT(count(race, 0.0f, 0.3f, 1.0f, 1.0f, jersey) + count(race, 0.0f, 0.3f, 1.0f, 1.0f, anyOutfit), 110) << shots.log;
    // The live ranking at the top right: five entries with names.
    EXPECT_GT(count(race, 0.77f, 0.08f, 0.985f, 0.42f, near(28, 51, 84, 12)), 3300);
    EXPECT_GT(count(race, 0.77f, 0.08f, 0.985f, 0.42f, whiteText), 170);
    // The minimap at the bottom left (30 to 370 across and up of 1920 x 1080): the course, the
    // user's orange marker and the four others' blue ones.
    const float x0 = 40.f / 1920, x1 = 360.f / 1920, y0 = 1 - 360.f / 1080, y1 = 1 - 40.f / 1080;
    EXPECT_GT(count(race, x0, y0, x1, y1, whiteText), 200);
    EXPECT_GT(count(race, x0, y0, x1, y1, near(255, 176, 32, 30)), 60);
    EXPECT_GT(count(race, x0, y0, x1, y1, near(61, 139, 255, 30)), 60);
    // The results over the race: the rows, the user's in blue.
    const auto& results = shots.png["results"];
    EXPECT_GT(count(results, 0.3f, 0.25f, 0.7f, 0.75f, whiteText), 280);
    EXPECT_GT(count(results, 0.3f, 0.2f, 0.7f, 0.8f, near(0, 176, 255, 30)), 34);
    EXPECT_LT(count(results, 0.77f, 0.08f, 0.985f, 0.42f, near(28, 51, 84, 12)), 280);   // the live ranking has gone
}
