#include "app/window/input_map.hpp"
#include "engine/ui/pointer_input.hpp"
#include "engine/ui/screen_size.hpp"
#include "race/main_canvas.hpp"
#include "support/module_run.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

using app::Shortcut;

TEST(Shortcuts, KeysMapToTheControlsTheyNameInTheDocs) {
    struct Case { int key; std::optional<Shortcut> s; const char* target; const char* op; };
    const Case cases[] = {
        {SDLK_ESCAPE, Shortcut::ExitQuestion, "MainCanvas", "showExitGame"},
        {SDLK_m, Shortcut::MusicPanel, "MusicManager", "onArrowClick"},
        {SDLK_n, Shortcut::NextSong, "MusicManager", "nextSong"},
        {SDLK_RIGHT, Shortcut::NextSong, "MusicManager", "nextSong"},
        {SDLK_p, Shortcut::PreviousSong, "MusicManager", "preSong"},
        {SDLK_v, Shortcut::ViewToggle, "MainCanvas", "changeAngle"},
        {SDLK_s, Shortcut::Mute, "MainCanvas", "bgMusicMute"},
        {SDLK_EQUALS, Shortcut::ResistanceUp, nullptr, nullptr},
        {SDLK_KP_PLUS, Shortcut::ResistanceUp, nullptr, nullptr},
        {SDLK_MINUS, Shortcut::ResistanceDown, nullptr, nullptr},
        {SDLK_q, std::nullopt, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::shortcutForKey(c.key), c.s) << SDL_GetKeyName(c.key);
        if (!c.s) continue;
        auto call = app::callFor(*c.s);
        if (!c.target) { EXPECT_FALSE(call) << SDL_GetKeyName(c.key); continue; }
        ASSERT_TRUE(call);
        EXPECT_EQ(call->target, c.target);
        EXPECT_EQ(call->operation, c.op);
    }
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
        m.world().service<engine::ScreenSize>() = engine::ScreenSize::forWindow(win.w, win.h);
        const render::ScreenMapping mapping{win.w, win.h};
        app::InputMap input(m.rt, m.world().service<engine::PointerInput>());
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
            m.frames(1);
        };
        click("Canvas/UIElements/exitBtn");
        EXPECT_EQ(m.get("MainCanvas", "exitGameToast"), "true");
        click("Canvas/exitGameToast/cancelBtn");
        EXPECT_EQ(m.get("MainCanvas", "exitGameToast"), "false");
        m.sent.clear();
        click("Canvas/UIElements/bleStateBtn");
        EXPECT_NE(std::find(m.sent.begin(), m.sent.end(), "connectToBle"), m.sent.end()) << "the connection button did not take the click";
    }
}
