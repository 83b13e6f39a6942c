// The window's keys and clicks as the module's C ABI takes them: SDL's key codes name the
// shortcuts the docs list, and a click lands where the control is drawn on a window of any shape.
#include "app/window/sdl_keys.hpp"
#include "engine/ui/widgets.hpp"
#include "host/embedded_module.hpp"
#include "host/view/key_shortcuts.hpp"
#include "race/main_canvas.hpp"
#include "render/screen_mapping.hpp"
#include "ride/ride_module.h"
#include "support/module_run.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A key's controls as "path" or "named:path", the topmost first, and '*' after one that asks first.
std::string controlsOf(int key) {
    auto s = host::shortcutForKey(app::rideKeyOf(key));
    if (!s) return "none";
    std::string out = s->held ? "held " : "";
    for (const host::Control& c : s->controls) {
        if (&c != s->controls.data()) out += " ";
        out += c.named.empty() ? std::string(c.path) : std::string(c.named) + ":" + std::string(c.path);
        if (c.askFirst) out += "*";
    }
    return out;
}

} // namespace

TEST(Shortcuts, KeysMapToTheControlsTheyNameInTheDocs) {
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
        test::ModuleRun m;
        m.call("AppToOrvo", "obtainSceneType", "1");
        for (int i = 0; i < 600 && !race::MainCanvas::Instance; ++i) m.frames(1);
        ASSERT_NE(race::MainCanvas::Instance, nullptr);
        ride_module* view = host::embedRuntime(m.rt);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(ride_view_set_size(view, win.w, win.h, 1), RIDE_OK);
        const render::ScreenMapping mapping{win.w, win.h};
        auto click = [&](const char* path) {
            const engine::Object* o = m.world().find(path);
            ASSERT_NE(o, nullptr) << path;
            const engine::Rect r = engine::layoutRect(*o);
            float x = 0, y = 0;
            mapping.toWindow(r.x + r.w / 2, r.y + r.h / 2, x, y);
            ASSERT_GE(x, 0);
            ASSERT_LE(x, float(win.w));
            EXPECT_EQ(ride_pointer(view, 0, RIDE_POINTER_DOWN, x, y), RIDE_OK) << ride_last_error(view);
            EXPECT_EQ(ride_pointer(view, 0, RIDE_POINTER_UP, x, y), RIDE_OK) << ride_last_error(view);
            m.frames(1);
        };
        click("Canvas/UIElements/exitBtn");
        EXPECT_EQ(m.get("MainCanvas", "exitGameToast"), "true");
        click("Canvas/exitGameToast/cancelBtn");
        EXPECT_EQ(m.get("MainCanvas", "exitGameToast"), "false");
        m.sent.clear();
        click("Canvas/UIElements/bleStateBtn");
        EXPECT_NE(std::find(m.sent.begin(), m.sent.end(), "connectToBle"), m.sent.end()) << "the connection button did not take the click";
        ride_destroy(view);
    }
}
