/*
 * Checks how keys and clicks reach the controls on screen. The first test flattens each shortcut
 * lookup into one string, so the order of controls, the held mark and the ask-first mark are
 * compared together. The second builds a module run for each window shape, feeds made-up SDL mouse
 * events through InputMap, and reads the module's state and sent messages to see which button took
 * the click.
 */
#include "app/window/input_map.hpp"
#include "engine/ui/pointer_input.hpp"
#include "engine/ui/screen_size.hpp"
#include "race/main_canvas.hpp"
#include "support/module_run.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A key's controls as "path" or "named:path", the topmost first, and '*' after one that asks first.
std::string controlsOf(int key) {
    auto s = app::shortcutForKey(key);
    if (!s) return "none";
    std::string out = s->held ? "held " : "";
    for (const app::Control& c : s->controls) {
        // Compares addresses, not values, to find the first control, so the space goes only
        // between entries.
        if (&c != s->controls.data()) out += " ";
        // A named control with an empty path keeps its colon: named "nextSong" gives "nextSong:",
        // while named "dragCtrl" with path "plus" gives "dragCtrl:plus".
        out += c.named.empty() ? std::string(c.path) : std::string(c.named) + ":" + std::string(c.path);
        if (c.askFirst) out += "*";
    }
    return out;
}

} // namespace

TEST(Shortcuts, KeysMapToTheControlsTheyNameInTheDocs) {
    // The pieces join into one string, so each but the last must end in a space. Only
    // UIElements/backBtn carries the star.
    const std::string back = "Canvas/exitGameToast/cancelBtn Canvas/UIElements/exitBtn Canvas/UIElements/back "
                             "Canvas/UIElements/backBtn* Canvas/endRankPanel/endBackBtn Canvas/endRecordPanel/backBtn "
                             "Canvas/lobbyRoomPanel/leaveBtn Canvas/backBtn";
    struct Case { int key; std::string controls; };
    const Case cases[] = {
        {SDLK_ESCAPE, back},
        {SDLK_RETURN, "Canvas/exitGameToast/confirmBtn Canvas/endRankPanel/endBackBtn"},
        {SDLK_KP_ENTER, "Canvas/exitGameToast/confirmBtn Canvas/endRankPanel/endBackBtn"},
        {SDLK_m, "ArrowButton:"},
        {SDLK_n, "nextSong:"},
        {SDLK_RIGHT, "nextSong:"},
        {SDLK_p, "preSong:"},
        {SDLK_LEFT, "preSong:"},
        {SDLK_v, "Canvas/UIElements/viewBtn Canvas/UIElements/changeAngleBtn"},
        {SDLK_s, "Canvas/UIElements/muteBtn"},
        {SDLK_EQUALS, "held dragCtrl:plus"},
        {SDLK_KP_PLUS, "held dragCtrl:plus"},
        {SDLK_UP, "held dragCtrl:plus"},
        {SDLK_MINUS, "held dragCtrl:minus"},
        {SDLK_DOWN, "held dragCtrl:minus"},
        {SDLK_1, "Canvas/RoomContent/room1/Button"},
        {SDLK_KP_4, "Canvas/RoomContent/room4/Button"},
        {SDLK_F1, "Canvas/FreeRooms/freeRoom1"},
        {SDLK_F4, "Canvas/FreeRooms/freeRoom4"},
        {SDLK_5, "none"},
        {SDLK_q, "none"},
        {SDLK_F11, "none"},   // the window's own: full screen
    };
    for (const Case& c : cases) EXPECT_EQ(controlsOf(c.key), c.controls) << SDL_GetKeyName(c.key);
}

// A click lands on what is drawn under it, on a window of any shape: the exit button, anchored
// to the top-left corner, and the connection button, anchored to the bottom-right one.
TEST(Pointer, ClicksHitTheButtonsWhereTheyAreDrawnOnAnyWindow) {
    struct Win { int w, h; };
    for (const Win win : {Win{1280, 720}, Win{2340, 1080}, Win{1024, 768}, Win{1000, 1000}}) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        // A fresh run for each shape, so a toast or message from one window cannot satisfy the
        // checks of the next.
        test::ModuleRun m;
        m.call("AppToOrvo", "obtainSceneType", "1");
        // Bounded at 600 frames: a scene that never brings up its canvas fails at the assertion
        // below instead of hanging.
        for (int i = 0; i < 600 && !race::MainCanvas::Instance; ++i) m.frames(1);
        ASSERT_NE(race::MainCanvas::Instance, nullptr);
        // Must come before any click: layoutRect and the mapping have to describe the same window,
        // or the computed point misses the button.
        m.world().service<engine::ScreenSize>() = engine::ScreenSize::forWindow(win.w, win.h);
        const render::ScreenMapping mapping{win.w, win.h};
        app::InputMap input(m.rt, m.world().service<engine::PointerInput>());
        // Presses and releases at the centre of the object's laid-out rectangle. A failed ASSERT
        // in here leaves only the lambda, and the test carries on with its next check.
        auto click = [&](const char* path) {
            const engine::Object* o = m.world().find(path);
            ASSERT_NE(o, nullptr) << path;
            const engine::Rect r = engine::layoutRect(*o);
            float x = 0, y = 0;
            mapping.toWindow(r.x + r.w / 2, r.y + r.h / 2, x, y);
            ASSERT_GE(x, 0);
            ASSERT_LE(x, float(win.w));
            SDL_Event e{};
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(x);
            e.button.y = int(y);
            e.type = SDL_MOUSEBUTTONDOWN;
            input.handle(e, mapping);
            e.type = SDL_MOUSEBUTTONUP;
            input.handle(e, mapping);
            // One frame passes before the caller reads state the click may have changed.
            m.frames(1);
        };
        click("Canvas/UIElements/exitBtn");
        EXPECT_EQ(m.get("MainCanvas", "exitGameToast"), "true");
        click("Canvas/exitGameToast/cancelBtn");
        EXPECT_EQ(m.get("MainCanvas", "exitGameToast"), "false");
        // Drops earlier messages, so a "connectToBle" found below was sent after this point.
        m.sent.clear();
        click("Canvas/UIElements/bleStateBtn");
        EXPECT_NE(std::find(m.sent.begin(), m.sent.end(), "connectToBle"), m.sent.end()) << "the connection button did not take the click";
    }
}
