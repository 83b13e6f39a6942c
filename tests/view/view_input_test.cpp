// Touches and keys through the C ABI reach the controls where the frame drew them: a tap at the
// exit button's pixel of a view that took its size from the host's framebuffer opens the exit
// question, in the module's state and on the next frame; Escape opens it and closes it again.
#include "view/embedded_race.hpp"

#include <gtest/gtest.h>

namespace {

// The exit question's panel colour (dark blue at 95 %, over whatever the world shows).
bool questionColour(const std::uint8_t* p) {
    return std::abs(int(p[0]) - 0x0b) <= 16 && std::abs(int(p[1]) - 0x1a) <= 16 && std::abs(int(p[2]) - 0x2e) <= 16;
}

struct ExitQuestion {
    test::EmbeddedRace& race;
    // Shown in the module's state, and drawn: a pixel just inside the panel's corner is its colour.
    bool open() { return race.run->get("MainCanvas", "exitGameToast") == "true"; }
    bool drawn() {
        const auto box = race.boxOf("Canvas/exitGameToast");
        const test::Picture p = race.draw();
        return questionColour(p.at(box[0] + 8, box[1] + 8));
    }
};

} // namespace

TEST(ViewInput, ATapOnTheExitButtonsPixelOpensTheExitQuestion) {
    test::EmbeddedRace race(1000, 760);   // not 16:9: the screen is laid out for the view's shape
    race.open();
    ExitQuestion q{race};
    ASSERT_FALSE(q.open());
    ASSERT_FALSE(q.drawn());
    const auto exit = race.pixelOf("Canvas/UIElements/exitBtn");
    const test::EmbeddedRace::Pixel off{float(race.fb.width()) / 2, exit.y};   // level with it, on the world
    struct Step { int phase; test::EmbeddedRace::Pixel at; };
    struct Case { const char* what; std::vector<Step> steps; bool opens; };
    const Case cases[] = {
        {"a tap on it", {{RIDE_POINTER_DOWN, exit}, {RIDE_POINTER_UP, exit}}, true},
        {"a press that moves a little and lifts on it",
         {{RIDE_POINTER_DOWN, exit}, {RIDE_POINTER_MOVE, {exit.x + 3, exit.y - 2}}, {RIDE_POINTER_UP, {exit.x + 3, exit.y - 2}}}, true},
        {"a press on it slid away before lifting", {{RIDE_POINTER_DOWN, exit}, {RIDE_POINTER_MOVE, off}, {RIDE_POINTER_UP, off}}, false},
        {"a press on the world slid onto it", {{RIDE_POINTER_DOWN, off}, {RIDE_POINTER_MOVE, exit}, {RIDE_POINTER_UP, exit}}, false},
        {"a press on it that the system cancels", {{RIDE_POINTER_DOWN, exit}, {RIDE_POINTER_CANCEL, exit}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Step& s : c.steps) {
            EXPECT_EQ(race.pointer(s.phase, s.at), RIDE_OK) << ride_last_error(race.view);
            race.run->frames(1);
        }
        EXPECT_EQ(q.open(), c.opens);
        EXPECT_EQ(q.drawn(), c.opens);
        if (q.open()) {
            race.tap("Canvas/exitGameToast/cancelBtn");
            race.run->frames(1);
            ASSERT_FALSE(q.open());
        }
    }
}

TEST(ViewInput, EscapeOpensTheExitQuestionAndEscapeAgainClosesIt) {
    test::EmbeddedRace race(1280, 720);
    race.open();
    ExitQuestion q{race};
    for (bool opens : {true, false, true, false}) {
        race.key(RIDE_KEY_ESCAPE);
        race.run->frames(1);
        EXPECT_EQ(q.open(), opens);
        EXPECT_EQ(q.drawn(), opens);
    }
    // A key held down repeats: the question opens once, and the repeats do not close it.
    ASSERT_EQ(ride_key(race.view, RIDE_KEY_ESCAPE, 1, 0), RIDE_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ride_key(race.view, RIDE_KEY_ESCAPE, 1, 1), RIDE_OK);
    ASSERT_EQ(ride_key(race.view, RIDE_KEY_ESCAPE, 0, 0), RIDE_OK);
    race.run->frames(1);
    EXPECT_TRUE(q.open());
}

// A host forwards touches as they come, so a quick tap's press and lift often fall between the
// same two frames: the resistance buttons still send one step beyond the level shown.
TEST(ViewInput, AQuickTapOnAResistanceButtonSendsOneStepFromTheShownLevel) {
    test::EmbeddedRace race;
    race.open();   // the machine reported level 20
    struct Case { const char* button; int framesHeld; const char* sent; };
    const Case cases[] = {
        {"plus", 0, "changeDrag@21"}, {"minus", 0, "changeDrag@19"},
        {"plus", 1, "changeDrag@21"}, {"minus", 1, "changeDrag@19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + ", held " + std::to_string(c.framesHeld) + " frames");
        race.run->sent.clear();
        const auto at = race.pixelOf(c.button);
        ASSERT_EQ(race.pointer(RIDE_POINTER_DOWN, at), RIDE_OK);
        race.run->frames(c.framesHeld);
        ASSERT_EQ(race.pointer(RIDE_POINTER_UP, at), RIDE_OK);
        EXPECT_EQ(race.run->sent, std::vector<std::string>{c.sent});
        race.run->frames(2);
    }
}

// A host that names the view's size and draws at a lower resolution of its shape (a phone
// rendering at half its pixels) gets the same picture, scaled, and its touches stay in the
// view's pixels; a framebuffer of another shape becomes the view.
TEST(ViewInput, AViewDrawnAtALowerResolutionKeepsItsPixelsForTouches) {
    test::EmbeddedRace race(1000, 760);
    race.open();
    ExitQuestion q{race};
    const test::Picture own = race.draw();   // the view took the framebuffer's size
    const auto exit = race.pixelOf("Canvas/UIElements/exitBtn");

    ASSERT_EQ(ride_view_set_size(race.view, 2000, 1520, 2), RIDE_OK) << ride_last_error(race.view);
    const test::Picture half = race.draw();
    const test::PictureDiff d = test::compare(own, half, 8);
    EXPECT_LE(d.differing, 40) << d.describe(own, 8);
    EXPECT_EQ(race.pointer(RIDE_POINTER_DOWN, {exit.x * 2, exit.y * 2}), RIDE_OK) << ride_last_error(race.view);
    EXPECT_EQ(race.pointer(RIDE_POINTER_UP, {exit.x * 2, exit.y * 2}), RIDE_OK) << ride_last_error(race.view);
    race.run->frames(1);
    EXPECT_TRUE(q.open()) << "a tap in the view's pixels missed the exit button of the scaled picture";
    race.tap("Canvas/exitGameToast/cancelBtn");   // the fixture's pixels: the framebuffer's, the view's half
    race.run->frames(1);
    EXPECT_TRUE(q.open()) << "a tap in the framebuffer's pixels reached what the view has there";
}
