// Several fingers at once: each holds what it pressed, a widget held by several is one hold, a
// cancelled touch lets go without a click, and what the host sends wrong is refused whole.
#include "engine/ui/pointer_input.hpp"
#include "engine/ui/touch_state.hpp"
#include "freeride/free_ride_fixture.hpp"
#include "freeride/on_button_pressed.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Writes what it hears into a shared log: "A+" press, "A-" release, "A<" leave, "A!" click.
struct Recorder : Cloneable<Recorder, Widget> {
    std::string* log = nullptr;
    Recorder() { takesPointer = true; }
    void onPointer(PointerKind k) override {
        const char mark = k == PointerKind::Press ? '+' : k == PointerKind::Release ? '-' : k == PointerKind::Leave ? '<' : '!';
        *log += " " + object().name + mark;
    }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Screen {
    World w{test::kTps};
    std::string log;
    int taps = 0;
    PointerInput input{w};
    Screen() {
        auto& canvas = w.create("Canvas");
        canvas.add<Canvas>();
        for (auto [name, ax] : {std::pair{"A", 0.5f}, std::pair{"B", 0.25f}}) {
            auto& r = w.create(name, &canvas).add<Recorder>();
            r.log = &log;
            r.anchorX = ax;   // 100 x 40, centred at (ax * 1920, 540)
        }
        input.onScreenTap = [this](float, float) { ++taps; };
    }
};

// Where a step puts its finger.
enum class At { A, B, Off, NaN };
void place(At at, float& x, float& y) {
    switch (at) {
    case At::A: x = 960, y = 540; break;
    case At::B: x = 480, y = 545; break;
    case At::Off: x = 1700, y = 100; break;
    case At::NaN: x = kNaN, y = 540; break;
    }
}

enum class Op { Press, Move, Lift, Cancel };
struct Step { Op op; PointerId id; At at = At::Off; };

} // namespace

// Each script's log has one "|" per step, followed by what the widgets heard during that step.
TEST(PointerInput, FingersHoldWhatTheyPressedAndAWidgetHeldByManyIsOneHold) {
    struct Case { const char* what; std::vector<Step> steps; const char* log; int taps; };
    const Case cases[] = {
        {"one finger holds A while another taps B",
         {{Op::Press, 1, At::A}, {Op::Press, 2, At::B}, {Op::Lift, 2, At::B}, {Op::Lift, 1, At::A}},
         "| A+| B+| B- B!| A- A!", 0},
        {"the finger holding A lifts first, the other lifts off B",
         {{Op::Press, 1, At::A}, {Op::Press, 2, At::B}, {Op::Lift, 1, At::A}, {Op::Move, 2, At::Off}, {Op::Lift, 2, At::Off}},
         "| A+| B+| A- A!| B<| B-", 0},
        {"two fingers on A: one press, and the release only when the last lets go",
         {{Op::Press, 1, At::A}, {Op::Press, 2, At::A}, {Op::Lift, 1, At::A}, {Op::Lift, 2, At::A}},
         "| A+||| A- A!", 0},
        {"two fingers on A, one slides off and lifts: the other still holds",
         {{Op::Press, 1, At::A}, {Op::Press, 2, At::A}, {Op::Move, 2, At::Off}, {Op::Lift, 2, At::Off}, {Op::Lift, 1, At::A}},
         "| A+|||| A- A!", 0},
        {"both slide off A: it hears Leave once no finger is over it, Release at the last lift",
         {{Op::Press, 1, At::A}, {Op::Move, 1, At::Off}, {Op::Press, 2, At::A}, {Op::Move, 2, At::Off}, {Op::Lift, 2, At::Off},
          {Op::Lift, 1, At::Off}},
         "| A+| A<| A+| A<|| A-", 0},
        {"one slid off A, another taps it: the tap clicks, the first finger's lift adds nothing",
         {{Op::Press, 1, At::A}, {Op::Move, 1, At::Off}, {Op::Press, 2, At::A}, {Op::Lift, 2, At::A}, {Op::Lift, 1, At::Off}},
         "| A+| A<| A+| A- A!|", 0},
        {"cancel lets go without a click, of a widget and of the screen",
         {{Op::Press, 1, At::A}, {Op::Cancel, 1}, {Op::Press, 2, At::Off}, {Op::Cancel, 2}},
         "| A+| A-||", 0},
        {"the last finger over A cancelled while another slid off: one release",
         {{Op::Press, 1, At::A}, {Op::Move, 1, At::Off}, {Op::Press, 2, At::A}, {Op::Cancel, 2}, {Op::Lift, 1, At::Off}},
         "| A+| A<| A+| A-|", 0},
        {"a press for a finger still down ends its hold first",
         {{Op::Press, 1, At::A}, {Op::Press, 1, At::B}, {Op::Lift, 1, At::B}},
         "| A+| A- B+| B- B!", 0},
        {"the screen's tap is the finger's that pressed nothing, whatever the others hold",
         {{Op::Press, 1, At::Off}, {Op::Press, 2, At::A}, {Op::Lift, 1, At::Off}, {Op::Lift, 2, At::A}, {Op::Lift, 3, At::Off}},
         "|| A+|| A- A!|", 1},
        {"non-finite: no press, the move ignored, the release lets go as cancel does",
         {{Op::Press, 1, At::NaN}, {Op::Lift, 1, At::Off}, {Op::Press, 2, At::A}, {Op::Move, 2, At::NaN}, {Op::Lift, 2, At::NaN}},
         "||| A+|| A-", 0},
        {"ids of any size, lifted in any order",
         {{Op::Press, std::numeric_limits<PointerId>::min(), At::A}, {Op::Press, std::numeric_limits<PointerId>::max(), At::B},
          {Op::Press, -1, At::Off}, {Op::Lift, std::numeric_limits<PointerId>::min(), At::A}, {Op::Lift, -1, At::Off},
          {Op::Lift, std::numeric_limits<PointerId>::max(), At::B}},
         "| A+| B+|| A- A!|| B- B!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s;
        for (const Step& step : c.steps) {
            s.log += "|";
            float x = 0, y = 0;
            place(step.at, x, y);
            switch (step.op) {
            case Op::Press: EXPECT_EQ(s.input.press(step.id, x, y), step.at != At::NaN); break;
            case Op::Move: s.input.move(step.id, x, y); break;
            case Op::Lift: s.input.release(step.id, x, y); break;
            case Op::Cancel: s.input.cancel(step.id); break;
            }
        }
        EXPECT_EQ(s.log, c.log);
        EXPECT_EQ(s.taps, c.taps);
        EXPECT_EQ(s.input.down(), 0u);
        EXPECT_EQ(s.w.service<TouchState>().count, 0);
    }
}

// Ten fingers at most: the eleventh press is refused until one lifts. Cancelling all lets go of
// every held widget once; the touch follows the latest finger still down, and when it passes to
// an earlier finger the serial says so, so a one-finger drag does not jump.
TEST(PointerInput, TenFingersAtMostAndTheTouchFollowsTheLatestStillDown) {
    Screen s;
    auto& touch = s.w.service<TouchState>();
    auto* a = s.w.findByName("A")->get<Recorder>();
    auto* b = s.w.findByName("B")->get<Recorder>();
    ASSERT_TRUE(s.input.press(0, 960, 540));
    ASSERT_TRUE(s.input.press(1, 1700, 100));
    EXPECT_EQ(s.input.pressed(), a) << "a finger on the screen leaves A drawn pressed";
    ASSERT_TRUE(s.input.press(2, 480, 545));
    EXPECT_EQ(s.input.pressed(), b);
    EXPECT_EQ(s.input.pressed(0), a);
    EXPECT_EQ(s.input.pressed(1), nullptr);
    EXPECT_EQ(touch.count, 3);
    EXPECT_FLOAT_EQ(touch.x, 480);

    const auto serial = touch.pressSerial;
    s.input.release(2, 480, 545);
    EXPECT_EQ(s.input.pressed(), a);
    EXPECT_EQ(touch.count, 2);
    EXPECT_FLOAT_EQ(touch.x, 1700);
    EXPECT_NE(touch.pressSerial, serial);
    const auto following = touch.pressSerial;
    s.input.move(0, 950, 545);   // not the latest: the touch stays where it is
    EXPECT_FLOAT_EQ(touch.x, 1700);
    s.input.move(1, 1600, 100);
    EXPECT_FLOAT_EQ(touch.x, 1600);
    s.input.release(0, 950, 545);   // an earlier finger lifts: the touch still follows the same one
    EXPECT_EQ(touch.pressSerial, following);

    for (PointerId id = 2; id < 11; ++id) EXPECT_TRUE(s.input.press(id, 960, 540));
    EXPECT_EQ(s.input.down(), 10u);
    const std::string before = s.log;
    EXPECT_FALSE(s.input.press(11, 480, 545));
    EXPECT_EQ(s.input.down(), 10u);
    EXPECT_EQ(s.log, before) << "a refused press reaches nothing";
    s.input.release(11, 480, 545);   // never down: nothing
    EXPECT_EQ(s.log, before);
    s.input.release(1, 1600, 100);
    EXPECT_TRUE(s.input.press(11, 480, 545));

    s.log.clear();
    s.input.cancelAll();
    EXPECT_EQ(s.log, " B- A-");
    EXPECT_EQ(s.input.down(), 0u);
    EXPECT_EQ(touch.count, 0);
    EXPECT_EQ(s.input.pressed(), nullptr);
}

namespace {
struct FreeRideFingers : test::FreeRideFixture {
    engine::PointerInput& input() { return m->world().service<engine::PointerInput>(); }
    // The centre of a shown control of the free-ride screen.
    void centre(const char* name, float& x, float& y) {
        const Object* o = m->world().findByName(name);
        ASSERT_NE(o, nullptr) << name;
        const Rect r = layoutRect(*o);
        x = r.x + r.w / 2;
        y = r.y + r.h / 2;
    }
    float yaw() { return toEuler(init().Mycharacter->findChild("Camera")->localRotation()).y; }
    // Degrees the view turned during `s` seconds at 30 frames a second.
    float turned(double s) {
        const float before = yaw();
        for (int i = 0; i < int(s * 30); ++i) m->rt.frame(m->rt.world().clock().toTicks(1.0 / 30));
        float deg = yaw() - before;
        while (deg < 0) deg += 360;
        while (deg >= 360) deg -= 360;
        return deg;
    }
};
} // namespace

// A finger holds the free ride's turn button while another taps the view button: the view
// changes, and the turn goes on after the second finger lifts, until the first one does.
TEST_F(FreeRideFingers, AFingerHoldsTheTurnWhileAnotherTapsTheViewButton) {
    open("6");
    roomAnswers("me");
    float tx = 0, ty = 0, vx = 0, vy = 0;
    centre("turnBtn", tx, ty);
    centre("changeAngleBtn", vx, vy);
    auto* hold = m->world().findByName("turnBtn")->get<freeride::OnButtonPressed>();
    const std::string view = get("FreeMotionUICtrl", "cameraType");

    ASSERT_TRUE(input().press(3, tx, ty));
    EXPECT_NEAR(turned(0.5), 75, 4);
    ASSERT_TRUE(input().press(8, vx, vy));
    input().release(8, vx, vy);
    EXPECT_NE(get("FreeMotionUICtrl", "cameraType"), view) << "the second finger's tap went through";
    EXPECT_TRUE(hold->isDown);
    EXPECT_EQ(input().pressed(), hold);
    EXPECT_NEAR(turned(0.5), 75, 4) << "lifting the second finger let go of the first";
    input().move(3, tx + 10, ty + 10);   // a finger's wobble stays on the button
    input().release(3, tx + 10, ty + 10);
    EXPECT_FALSE(hold->isDown);
    EXPECT_NEAR(turned(0.5), 0, 1e-3);
}
