#include "app/window/input_map.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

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
