// Keyboard shortcuts in the real binary's window, in a virtual X display and virtual time: keys
// and clicks come through the window's own event queue (`key`, `click`), the lobby and the
// head-to-head race against the real reference backend.
#include "host/view/key_shortcuts.hpp"
#include "render/screenshot_fixture.hpp"
#include "support/backend.hpp"

#include <algorithm>
#include <regex>
#include <sstream>

using namespace test::shots;

namespace {

std::string lobbyStart(const test::Backend& b) {
    return "call AppToOrvo obtainUserInfo 40002,Ann,http://127.0.0.1:" + std::to_string(b.port()) +
           "/avatars/3.jpg\nwait host loadSceneType 5\ncall AppToOrvo obtainSceneType 11\nadvance 5\nsettle 5\n";
}
// Lets the room server answer what the last command sent.
const std::string kAnswer = "advance 0.1\nsettle 5\nadvance 0.1\n";

// The lines of `log` after their time stamps ("get ConfigP pkRoomName room3", "scene Lobby").
std::vector<std::string> lines(const std::string& log) {
    static const std::regex stamped(R"(^[0-9]+\.[0-9]{3} (.*)$)");
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (std::smatch m; std::regex_match(l, m, stamped)) out.push_back(m[1]);
    return out;
}
// The lines that begin with one of `kinds`, in order.
std::vector<std::string> of(const std::string& log, std::initializer_list<std::string_view> kinds) {
    std::vector<std::string> out;
    for (const std::string& l : lines(log))
        for (std::string_view k : kinds)
            if (l.starts_with(std::string(k) + " ")) out.push_back(l);
    return out;
}
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& l : v) s += l + "\n";
    return s;
}

} // namespace

// Each lobby shortcut against a tap on its button: the same answers from the module and from
// the room server, scenes and host messages.
TEST(Shortcuts, TheLobbysKeysDoWhatTheirButtonsDo) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    struct Case { const char* name; std::string before, key, button, after; std::vector<std::string> expect; };
    const std::string joinRoom1 = "call room1 isCanjoinRoom\n" + kAnswer + "get pkControlCamera lobbyRoomPanel\n";
    const Case cases[] = {
        {"join", "", "3", "Canvas/RoomContent/room3/Button",
         kAnswer + "get pkControlCamera lobbyRoomPanel\nget ConfigP pkRoomName\nget LobbyBroadMessage rooms\n",
         {"get pkControlCamera lobbyRoomPanel true", "get ConfigP pkRoomName room3",
          "get LobbyBroadMessage rooms room1:0:true,room2:0:true,room3:1:true,room4:0:true"}},
        {"leave", joinRoom1, "Escape", "Canvas/lobbyRoomPanel/leaveBtn",
         kAnswer + "get pkControlCamera lobbyRoomPanel\nget pkControlCamera sheets\nget LobbyBroadMessage rooms\n",
         {"get pkControlCamera lobbyRoomPanel true", "get pkControlCamera lobbyRoomPanel false", "get pkControlCamera sheets ",
          "get LobbyBroadMessage rooms room1:0:true,room2:0:true,room3:0:true,room4:0:true"}},
        {"freeride", "", "F2", "Canvas/FreeRooms/freeRoom2", "advance 1\nget RaceConfig roomName\n",
         {"scene AppLoading", "get RaceConfig roomName room2"}},
        {"back", "", "Escape", "Canvas/backBtn", "advance 1\n", {"host backToApp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seen[2];
        for (int byKey = 0; byKey < 2; ++byKey) {
            test::Backend backend(std::string("keys-lobby-") + c.name + std::to_string(byKey));
            const std::string script = lobbyStart(backend) + c.before + (byKey ? "key " + c.key : "click " + c.button) + "\n" +
                                       c.after + "quit\n";
            Shots s = run(std::string("keys-lobby-") + c.name + (byKey ? "-key" : "-click"), script, {}, backend.flags());
            seen[byKey] = joined(of(s.log, {"get", "scene", "host"}));
            EXPECT_EQ(joined(of(s.log, {"error"})), "") << s.log;
        }
        EXPECT_EQ(seen[1], seen[0]) << "the key did otherwise than the button";
        for (const std::string& e : c.expect) EXPECT_NE(seen[1].find(e + "\n"), std::string::npos) << e << "\n" << seen[1];
    }
}

// Leaving a head-to-head race cannot be undone and its "Lobby" button asks nothing: Esc asks in
// the screen's tip, Esc while the tip shows leaves, and Esc after the tip has gone asks again.
// The rider gets there by keys too: 1 joins the first room.
TEST(Shortcuts, EscOnTheHeadToHeadRaceAsksBeforeItLeaves) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    test::Backend backend("keys-pk");
    std::string s = lobbyStart(backend) + "key 1\n" + kAnswer + "get pkControlCamera lobbyRoomPanel\n";
    for (int i = 0; i < 6; ++i) s += "advance 6\nsettle 3\n";   // pace riders fill the waiting room
    s += "wait host gameBegin 30\nkey Escape\nadvance 0.2\nget pkUI Tips\nget pkUI TipsContent\nget ConfigP loadSceneName\n"
         "advance 2.5\nget pkUI Tips\nkey Escape\nadvance 0.2\nget pkUI Tips\nget ConfigP loadSceneName\n"
         "key Escape\nadvance 6\nget ConfigP loadSceneName\nquit\n";
    Shots shots = run("keys-pk", s, {}, backend.flags());
    const std::string seen = joined(of(shots.log, {"get", "scene", "error"}));
    const std::string ask = "get pkUI Tips true\nget pkUI TipsContent " + std::string(host::kAskAgainTip) + "\n";
    EXPECT_NE(seen.find("get pkControlCamera lobbyRoomPanel true\nscene loadingScene\nscene bikePkRoom\n" + ask +
                        "get ConfigP loadSceneName bikePkRoom\nget pkUI Tips false\nget pkUI Tips true\n"
                        "get ConfigP loadSceneName bikePkRoom\nscene loadingScene\nscene Lobby\nget ConfigP loadSceneName Lobby\n"),
              std::string::npos)
        << seen;
}

// While the chat input has the keyboard, shortcut letters and digits are typed into it; Esc
// gives the keyboard back, and only then does Esc ask the exit question.
TEST(Shortcuts, KeysTypedIntoTheChatGoToItNotToShortcuts) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string state = "get FreeMotionUICtrl exitGameToast\nget MusicManager isUpNow\nget FreeMotionUICtrl cameraType\n"
                              "get FreeMotionUICtrl dmIsClosed\nget ConfigP loadSceneName\n";
    std::string s = "call AppToOrvo obtainSceneType 6\nadvance 6\n" + state + "click ChatInput\nadvance 0.1\n";
    for (const char* k : {"h", "m", "s", "v", "n", "p", "1", "F2", "Up", "Return"}) s += std::string("key ") + k + "\n";
    s += "advance 0.2\nget BarrageInputCtrl shown\n";
    for (const char* k : {"s", "v", "Backspace", "Escape"}) s += std::string("key ") + k + "\n";
    s += "advance 0.2\nget BarrageInputCtrl input\n" + state + "key Escape\nadvance 0.2\nget FreeMotionUICtrl exitGameToast\nquit\n";
    Shots shots = run("keys-chat", s, {}, "--room-server-url ws://127.0.0.1:9 --web-base-url http://127.0.0.1:9/x");
    const std::vector<std::string> gets = of(shots.log, {"get", "error"});
    ASSERT_EQ(gets.size(), 13u) << shots.log;
    // Return put what was typed on the barrage; the field then took "s" and "v" and lost the "v" again.
    EXPECT_EQ(gets[5], "get BarrageInputCtrl shown hmsvnp1");
    EXPECT_EQ(gets[6], "get BarrageInputCtrl input s");
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(gets[7 + i], gets[i]) << "a key typed into the chat worked a control";
    EXPECT_EQ(gets[0], "get FreeMotionUICtrl exitGameToast false");
    EXPECT_EQ(gets[12], "get FreeMotionUICtrl exitGameToast true");
}

// A key whose control the screen does not show does nothing at all: no message to the host or
// the log, no scene, no state that the screen publishes.
TEST(Shortcuts, AKeyWhoseControlTheScreenLacksDoesNothing) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    struct Case { const char* name; std::string start, state; std::vector<const char*> keys; };
    const Case cases[] = {
        // The lobby has no view, mute, song or resistance control and no question to confirm.
        {"lobby", "call AppToOrvo obtainSceneType 11\nadvance 6\n",
         "get pkControlCamera lobbyRoomPanel\nget LobbyCtrl LobbyTips\nget MusicManager isUpNow\nget MusicManager track\n"
         "get MusicManager dragValue\nget ConfigP pkRoomName\n",
         {"v", "s", "n", "p", "Right", "Up", "Down", "Return", "Keypad Enter"}},
        // The free ride has no rooms, and its view button hides while the ranking is in.
        {"freeride", "call AppToOrvo obtainSceneType 6\nadvance 6\n",
         "get FreeMotionUICtrl exitGameToast\nget FreeMotionUICtrl cameraType\nget FreeMotionUICtrl rankPanelIsOut\n"
         "get RaceConfig roomName\nget ConfigP pkRoomName\n",
         {"1", "4", "F1", "F4", "Return", "v"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.start + c.state;
        for (const char* k : c.keys) s += std::string("key ") + k + "\nadvance 0.1\n";
        s += "advance 1\n" + c.state + "quit\n";
        Shots shots = run(std::string("keys-nothing-") + c.name, s, {}, "--room-server-url ws://127.0.0.1:9 --web-base-url http://127.0.0.1:9/x");
        // From the first snapshot on: the two snapshots, the same, and nothing between them.
        const std::vector<std::string> seen = of(shots.log, {"get", "scene", "host", "error"});
        const auto first = std::find_if(seen.begin(), seen.end(), [](const std::string& l) { return l.starts_with("get "); });
        const auto n = std::count(c.state.begin(), c.state.end(), '\n');
        ASSERT_EQ(seen.end() - first, 2 * n) << joined(seen);
        for (auto i = first; i != first + n; ++i) EXPECT_EQ(*(i + n), *i);
    }
}

// Two room taps before the server has answered the first: only the first asks. The module
// waits in that room with its one sheet and count, and the server lists the user there once.
TEST(Shortcuts, ASecondRoomTapBeforeTheAnswerAsksNothing) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    test::Backend backend("keys-two-taps");
    const std::string s = lobbyStart(backend) + "click Canvas/RoomContent/room1/Button\nclick Canvas/RoomContent/room3/Button\n" +
                          kAnswer + "pace 1\nget pkControlCamera lobbyRoomPanel\nget pkControlCamera currentRoomPlayerCount\n"
                          "get ConfigP pkRoomName\nget LobbyBroadMessage rooms\nget pkControlCamera sheets\nquit\n";
    Shots shots = run("keys-two-taps", s, {}, backend.flags() + " --print-log");
    std::vector<std::string> seen = of(shots.log, {"get", "error"});
    ASSERT_EQ(seen.size(), 5u) << shots.log;
    const std::string sheets = seen.back();
    seen.pop_back();
    EXPECT_EQ(joined(seen), "get pkControlCamera lobbyRoomPanel true\nget pkControlCamera currentRoomPlayerCount 1\n"
                            "get ConfigP pkRoomName room1\n"
                            "get LobbyBroadMessage rooms room1:1:true,room2:0:true,room3:0:true,room4:0:true\n")
        << shots.log;
    // One sheet: the user's own.
    EXPECT_TRUE(sheets.starts_with("get pkControlCamera sheets ") && sheets.size() > 27 && sheets.find(',') == std::string::npos)
        << sheets;
    EXPECT_NE(shots.log.find("room tap on 'room3' ignored"), std::string::npos) << shots.log;
}

// While the waiting room shows it is the only thing a press reaches: the other rooms, the free
// ride and the way back to the host, beside it, take neither a click nor their keys. The module
// stays in the one room with its one sheet and count, the server is asked nothing (the room
// list it sends is unchanged), and "Leave" then frees the room list and its keys again.
TEST(Shortcuts, TheWaitingRoomKeepsPressesFromTheLobbyBehindIt) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string state = "get pkControlCamera lobbyRoomPanel\nget pkControlCamera currentRoomPlayerCount\n"
                              "get pkControlCamera sheets\nget ConfigP pkRoomName\nget LobbyBroadMessage rooms\n"
                              "get RaceConfig roomName\n";
    auto inRoom = [](const std::string& sheet, const char* name, const char* rooms) {
        return "get pkControlCamera lobbyRoomPanel true\nget pkControlCamera currentRoomPlayerCount 1\n"
               "get pkControlCamera sheets " + sheet + "\nget ConfigP pkRoomName " + name + "\nget LobbyBroadMessage rooms " +
               rooms + "\nget RaceConfig roomName Lobby\n";
    };
    const char* inRoom1 = "room1:1:true,room2:0:true,room3:0:true,room4:0:true";
    struct Case { const char* name; std::string press; };
    const Case cases[] = {
        {"room3-click", "click Canvas/RoomContent/room3/Button\n"},
        {"room1-click", "click Canvas/RoomContent/room1/Button\n"},   // the server would list the room once more
        {"freeride-click", "click Canvas/FreeRooms/freeRoom2\n"},
        {"back-click", "click Canvas/backBtn\n"},
        {"room-keys", "key 1\nkey 2\nkey 3\nkey 4\nkey Keypad 3\n"},
        {"freeride-keys", "key F1\nkey F2\nkey F3\nkey F4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Backend backend(std::string("keys-modal-") + c.name);
        // The server's answers come in its own time: a second of the wall clock lets an answer
        // to a press that got through show before the room is looked at.
        const std::string s = lobbyStart(backend) + "click Canvas/RoomContent/room1/Button\n" + kAnswer + state + c.press +
                              kAnswer + "pace 1\n" + state + "click Canvas/lobbyRoomPanel/leaveBtn\n" + kAnswer +
                              "get pkControlCamera lobbyRoomPanel\nkey 3\n" + kAnswer + "pace 1\n" + state + "quit\n";
        Shots shots = run(std::string("keys-modal-") + c.name, s, {}, backend.flags());
        const std::vector<std::string> seen = of(shots.log, {"get", "scene", "host", "error"});
        const auto first = std::find_if(seen.begin(), seen.end(), [](const std::string& l) { return l.starts_with("get "); });
        ASSERT_NE(first, seen.end()) << joined(seen);
        const std::string sheet = seen.end() - first > 2 ? (first + 2)->substr(std::string("get pkControlCamera sheets ").size()) : "";
        EXPECT_EQ(joined({first, seen.end()}),
                  inRoom(sheet, "room1", inRoom1) + inRoom(sheet, "room1", inRoom1) + "get pkControlCamera lobbyRoomPanel false\n" +
                      inRoom(sheet, "room3", "room1:0:true,room2:0:true,room3:1:true,room4:0:true"));
        EXPECT_FALSE(sheet.empty());
    }
}
