// Touches and the view's shape as a host gives them through the C ABI: a finger holds the free
// ride's turn button while a second finger taps, and a ride re-laid mid-way at a phone's and a
// tablet's shape with safe-area insets keeps every control out of them.
#include "engine/ui/widgets.hpp"
#include "freeride/free_ride_fixture.hpp"
#include "freeride/on_button_pressed.hpp"
#include "host/embedded_module.hpp"
#include "race/main_canvas.hpp"
#include "render/screen_mapping.hpp"
#include "ride/ride_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Pixel { float x, y; };

// The middle of an object as laid out on the view, in view pixels (origin top left).
Pixel middleOf(const engine::Object& o, const render::ScreenMapping& view) {
    const engine::Rect r = engine::layoutRect(o);
    Pixel p{};
    view.toWindow(r.x + r.w / 2, r.y + r.h / 2, p.x, p.y);
    return p;
}

// The yaw of the free ride's own camera, in degrees.
float yawOf(const engine::Object& o) {
    const engine::Vec3 f = engine::rotate(o.rotation(), {0, 0, 1});
    return std::atan2(f.x, f.z) * 57.29578f;
}

struct Embedded {
    ride_module* view = nullptr;
    explicit Embedded(host::Runtime& rt) : view(host::embedRuntime(rt)) {}
    ~Embedded() { ride_destroy(view); }
};

struct TextInput { int calls = 0, active = 0, x = 0, y = 0, w = 0, h = 0; };

void onTextInput(int active, int x, int y, int w, int h, void* user) {
    auto* t = static_cast<TextInput*>(user);
    *t = {t->calls + 1, active, x, y, w, h};
}

using ViewTouch = test::FreeRideFixture;

} // namespace

TEST_F(ViewTouch, AFingerHoldsTheTurnButtonWhileAnotherTapsTheChat) {
    open("6");
    roomAnswers();
    m->frames(30);
    Embedded e(m->rt);
    ASSERT_NE(e.view, nullptr);
    ASSERT_EQ(ride_view_set_size(e.view, 2340, 1080, 3), RIDE_OK);
    TextInput typed;
    ride_set_text_input_callback(e.view, onTextInput, &typed);
    engine::Object* turn = m->world().findByName("turnBtn");
    engine::Object* chat = m->world().findByName("ChatInput");
    ASSERT_TRUE(turn && chat);
    auto* hold = turn->get<freeride::OnButtonPressed>();
    engine::Object* camera = init().Mycharacter ? init().Mycharacter->findChild("Camera") : nullptr;
    ASSERT_NE(camera, nullptr);

    const Pixel t = middleOf(*turn, {2340, 1080}), c = middleOf(*chat, {2340, 1080});
    ASSERT_EQ(ride_pointer(e.view, 17, RIDE_POINTER_DOWN, t.x, t.y), RIDE_OK) << ride_last_error(e.view);
    m->frames(20);
    EXPECT_TRUE(hold->isDown);
    const float turned = yawOf(*camera);

    // The second finger's whole tap, while the first one holds.
    ASSERT_EQ(ride_pointer(e.view, 18, RIDE_POINTER_DOWN, c.x, c.y), RIDE_OK) << ride_last_error(e.view);
    m->frames(5);
    ASSERT_EQ(ride_pointer(e.view, 18, RIDE_POINTER_UP, c.x, c.y), RIDE_OK) << ride_last_error(e.view);
    m->frames(20);
    EXPECT_TRUE(hold->isDown) << "lifting the second finger let go of the first one's button";
    EXPECT_GT(std::abs(yawOf(*camera) - turned), 5.f) << "the view stopped turning during the tap";
    EXPECT_EQ(typed.active, 1) << "the tapped chat field did not take the keyboard";
    // The field's rectangle, in view pixels, around where the finger tapped it.
    EXPECT_LE(float(typed.x), c.x);
    EXPECT_GE(float(typed.x + typed.w), c.x);
    EXPECT_LE(float(typed.y), c.y);
    EXPECT_GE(float(typed.y + typed.h), c.y);

    ASSERT_EQ(ride_pointer(e.view, 17, RIDE_POINTER_UP, t.x, t.y), RIDE_OK);
    m->frames(2);
    EXPECT_FALSE(hold->isDown);
    const float stopped = yawOf(*camera);
    m->frames(20);
    EXPECT_NEAR(yawOf(*camera), stopped, 0.01f);

    // A touch the system takes (a call comes in) lets go without a click.
    ASSERT_EQ(ride_pointer(e.view, 3, RIDE_POINTER_DOWN, t.x, t.y), RIDE_OK);
    m->frames(2);
    EXPECT_TRUE(hold->isDown);
    ASSERT_EQ(ride_pointer(e.view, 3, RIDE_POINTER_CANCEL, 0, 0), RIDE_OK);
    m->frames(2);
    EXPECT_FALSE(hold->isDown);
}

namespace {

// Every shown widget laid out by anchor (not a backdrop stretched over its parent) whose
// rectangle, in view pixels, is on the view and reaches into an inset; "" when none does.
void intoInsets(const engine::Object& o, const render::ScreenMapping& view, std::string& out) {
    if (!o.activeSelf() || o.gone()) return;
    if (const auto* w = o.get<engine::Widget>(); w && !w->stretch) {
        const engine::Rect r = engine::layoutRect(o);
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        view.toWindow(r.x, r.y + r.h, x0, y0);
        view.toWindow(r.x + r.w, r.y, x1, y1);
        // Shown at all: on the view (a panel slid away below it is not).
        const float vw = float(view.windowW), vh = float(view.windowH), slack = 0.5f;
        const bool onView = r.w > 0 && r.h > 0 && x1 > 0 && y1 > 0 && x0 < vw && y0 < vh;
        const bool inInset = x0 < float(view.insetLeft) - slack || y0 < float(view.insetTop) - slack ||
                             x1 > vw - float(view.insetRight) + slack || y1 > vh - float(view.insetBottom) + slack;
        if (onView && inInset) out += " " + o.name;
    }
    for (std::size_t i = 0; i < o.childCount(); ++i) intoInsets(*o.child(i), view, out);
}

} // namespace

TEST(ViewSafeArea, ARaceReLaidMidRideAtAPhonesAndATabletsShapeKeepsItsControlsOutOfTheInsets) {
    test::ModuleRun m;
    m.call("AppToOrvo", "obtainSceneType", "1");
    for (int i = 0; i < 600 && !race::MainCanvas::Instance; ++i) m.frames(1);
    ASSERT_NE(race::MainCanvas::Instance, nullptr);
    Embedded e(m.rt);
    ASSERT_NE(e.view, nullptr);
    engine::Object* exit = m.world().find("Canvas/UIElements/exitBtn");
    ASSERT_NE(exit, nullptr);
    struct Shape { int w, h, left, top, right, bottom; };
    // A phone held sideways with its notch on the left and a home bar, a tablet with rounded
    // corners all round, and back to a plain monitor.
    for (const Shape s : {Shape{2340, 1080, 132, 0, 0, 63}, Shape{1024, 768, 40, 24, 36, 20}, Shape{1920, 1080, 0, 0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        ASSERT_EQ(ride_view_set_size(e.view, s.w, s.h, 2), RIDE_OK) << ride_last_error(e.view);
        ASSERT_EQ(ride_view_set_safe_area(e.view, s.left, s.top, s.right, s.bottom), RIDE_OK) << ride_last_error(e.view);
        m.seconds(2);
        const render::ScreenMapping view{s.w, s.h, s.left, s.top, s.right, s.bottom};
        std::string inside;
        for (std::size_t i = 0; i < m.world().rootCount(); ++i) intoInsets(*m.world().root(i), view, inside);
        EXPECT_EQ(inside, "") << "controls in the insets";
        // The exit button sits by the safe area's top left corner and takes its tap there.
        const Pixel p = middleOf(*exit, view);
        EXPECT_GT(p.x, float(s.left));
        EXPECT_LT(p.x, float(s.left) + float(s.w) * 0.2f);
        ASSERT_EQ(ride_pointer(e.view, 1, RIDE_POINTER_DOWN, p.x, p.y), RIDE_OK);
        ASSERT_EQ(ride_pointer(e.view, 1, RIDE_POINTER_UP, p.x, p.y), RIDE_OK);
        m.frames(1);
        EXPECT_EQ(m.get("MainCanvas", "exitGameToast"), "true");
        ASSERT_EQ(ride_key(e.view, RIDE_KEY_ESCAPE, 1, 0), RIDE_OK);
        ASSERT_EQ(ride_key(e.view, RIDE_KEY_ESCAPE, 0, 0), RIDE_OK);
        m.frames(1);
        EXPECT_EQ(m.get("MainCanvas", "exitGameToast"), "false");
    }
}
