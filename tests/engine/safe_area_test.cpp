// An embedded view's covered edges: how the view's insets become the reference screen's, and
// where widgets lay out around them (backdrops over the whole view, everything anchored clear
// of the insets), hit where they are drawn.
#include "engine/ui/pointer_input.hpp"
#include "engine/ui/screen_size.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace engine;

// The safe area is the screen the layout was made for: 1080 high on a landscape view (1440
// across when narrower than 4:3), the insets around it at the same scale.
TEST(SafeArea, TheSafeAreaIsTheReferenceScreenAndTheInsetsLieAroundIt) {
    struct Case {
        const char* what;
        int w, h, l, t, r, b;
        float insetL, insetT, insetR, insetB;   // view pixels the view keeps covered
        float safeW, safeH;                     // the safe area in reference pixels
    };
    const Case cases[] = {
        {"no insets: the window's screen", 1920, 1080, 0, 0, 0, 0, 0, 0, 0, 0, 1920, 1080},
        {"a phone's notch and home bar", 2340, 1080, 132, 0, 0, 63, 132, 0, 0, 63, 2208 * 1080.f / 1017, 1080},
        {"a tablet covered on every side", 1024, 768, 40, 24, 36, 20, 40, 24, 36, 20, 1440, 724 * 1440.f / 948},
        {"a portrait phone's notch at the top", 1080, 2340, 0, 132, 0, 0, 0, 132, 0, 0, 1440, 2208 * 1440.f / 1080},
        {"negative insets are none", 1920, 1080, -50, -1, INT_MIN, -7, 0, 0, 0, 0, 1920, 1080},
        {"two huge insets share 40 % of the side", 2000, 1000, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 400, 200, 400, 200,
         1200 * 1080.f / 600, 1080},
        {"one huge inset takes 40 % of the side", 2000, 1000, INT_MAX, 0, 0, 0, 800, 0, 0, 0, 1440, 1000 * 1440.f / 1200},
        {"too much in total shrinks both in proportion", 1000, 1000, 450, 0, 150, 0, 300, 0, 100, 0, 1440, 1000 * 1440.f / 600},
        {"a view of no pixels stays finite", 0, -5, 3, 3, 3, 3, 0.2f, 0.2f, 0.2f, 0.2f, 1440, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenSize s = ScreenSize::forView(c.w, c.h, c.l, c.t, c.r, c.b);
        const float k = ScreenSize::scaleForView(c.w, c.h, c.l, c.t, c.r, c.b);   // view pixels per reference pixel
        ASSERT_TRUE(std::isfinite(k) && k > 0);
        const float vw = float(std::max(c.w, 1)), vh = float(std::max(c.h, 1));
        EXPECT_NEAR(s.width * k, vw, 0.01f);
        EXPECT_NEAR(s.height * k, vh, 0.01f);
        EXPECT_NEAR(s.safe.left * k, c.insetL, 0.01f);
        EXPECT_NEAR(s.safe.top * k, c.insetT, 0.01f);
        EXPECT_NEAR(s.safe.right * k, c.insetR, 0.01f);
        EXPECT_NEAR(s.safe.bottom * k, c.insetB, 0.01f);
        EXPECT_NEAR(s.width - s.safe.left - s.safe.right, c.safeW, 0.05f);
        EXPECT_NEAR(s.height - s.safe.top - s.safe.bottom, c.safeH, 0.05f);
    }
    // A window has no insets and keeps its own rule.
    const ScreenSize win = ScreenSize::forWindow(2340, 1080);
    EXPECT_FLOAT_EQ(win.width, 2340);
    EXPECT_FLOAT_EQ(win.safe.left + win.safe.top + win.safe.right + win.safe.bottom, 0);
}

// A stretched widget covers all its parent covers, on a canvas the whole view; anything anchored
// lays out in the safe area, through plain groups and under a backdrop; a stretched widget in a
// panel keeps to the panel. A press reaches each where it is drawn.
TEST(SafeArea, BackdropsCoverTheWholeViewAndAnchoredWidgetsKeepClearOfTheInsets) {
    World w(test::kTps);
    w.service<ScreenSize>() = ScreenSize::forView(2340, 1080, 132, 20, 40, 63);
    const Rect screen = screenRect(w), safe = safeRect(w);
    ASSERT_GT(safe.x, 0);
    ASSERT_GT(safe.y, 0);

    auto& canvas = w.create("Canvas");
    canvas.add<Canvas>();
    auto& backdrop = w.create("backdrop", &canvas).add<Panel>();
    backdrop.stretch = true;
    auto& corner = w.create("corner", &canvas).add<Button>();   // bottom-left corner, no offset
    corner.anchorX = corner.anchorY = corner.pivotX = corner.pivotY = 0;
    auto& group = w.create("group", &canvas);
    auto& topRight = w.create("topRight", &group).add<Label>();
    topRight.anchorX = topRight.anchorY = topRight.pivotX = topRight.pivotY = 1;
    auto& dim = w.create("dim", &canvas).add<Panel>();
    dim.stretch = true;
    auto& question = w.create("question", &dim.object()).add<Panel>();   // centred, 600 x 300
    question.width = 600;
    question.height = 300;
    auto& inner = w.create("inner", &question.object()).add<Image>();
    inner.stretch = true;
    auto& yes = w.create("yes", &question.object()).add<Button>();
    yes.anchorY = yes.pivotY = 0;

    auto same = [](const Rect& a, const Rect& b) {
        return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f && std::abs(a.w - b.w) < 0.01f && std::abs(a.h - b.h) < 0.01f;
    };
    EXPECT_TRUE(same(layoutRect(canvas), screen));
    EXPECT_TRUE(same(layoutRect(backdrop.object()), screen));
    EXPECT_TRUE(same(layoutRect(dim.object()), screen));
    EXPECT_TRUE(same(layoutRect(corner.object()), {safe.x, safe.y, 100, 40}));
    EXPECT_TRUE(same(layoutRect(topRight.object()), {safe.x + safe.w - 100, safe.y + safe.h - 40, 100, 40}));
    const Rect q = layoutRect(question.object());
    EXPECT_TRUE(same(q, {safe.x + safe.w / 2 - 300, safe.y + safe.h / 2 - 150, 600, 300}));
    EXPECT_TRUE(same(layoutRect(inner.object()), q));
    EXPECT_TRUE(same(layoutRect(yes.object()), {q.x + 250, q.y, 100, 40}));

    PointerInput input(w);
    EXPECT_EQ(input.at(safe.x + 5, safe.y + 5), &corner);
    EXPECT_EQ(input.at(5, 5), nullptr) << "the inset under the corner button is not the button";
    EXPECT_EQ(input.at(q.x + 300, q.y + 20), &yes);
}
