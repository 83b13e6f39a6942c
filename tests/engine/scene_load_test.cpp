#include "engine/ui/pointer_input.hpp"
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

using namespace engine;

TEST(SceneLoad, BackgroundLoadHoldsAtNineTenthsUntilActivationIsAllowed) {
    World w(test::kTps);
    std::vector<std::string> active;
    w.onSceneActivated = [&](const std::string& s) { active.push_back(s); };
    w.scenes().add("loading", [](World& world) { world.create("bar"); });
    w.scenes().add("bike1", [](World& world) { world.create("track"); });
    w.loadScene("loading");
    w.flush();
    auto load = w.loadSceneAsync("Bike1");
    load->mayActivate = false;
    test::seconds(w, 2);
    EXPECT_FLOAT_EQ(load->progress, 0.9f);
    EXPECT_FALSE(load->isDone);
    EXPECT_NE(w.findByName("bar"), nullptr);
    load->mayActivate = true;
    test::frames(w, 1);
    EXPECT_TRUE(load->isDone);
    EXPECT_FLOAT_EQ(load->progress, 1);
    EXPECT_EQ(w.findByName("bar"), nullptr);
    EXPECT_NE(w.findByName("track"), nullptr);
    EXPECT_EQ(active, (std::vector<std::string>{"loading", "bike1"}));
}

namespace {
struct Clicks : Behaviour {
    std::vector<std::string> got;
    void hit(std::string_view a) { got.emplace_back(a); }
    std::span<const Operation> operations() const override {
        static constexpr Operation ops[] = {op<&Clicks::hit>("hit")};
        return ops;
    }
};
struct Hold : Cloneable<Hold, Widget> {
    std::vector<PointerKind> got;
    Hold() { takesPointer = true; }
    void onPointer(PointerKind k) override { got.push_back(k); }
};
}

TEST(PointerInput, ClicksButtonsHoldsFollowLeaveAndEmptySpaceIsATap) {
    World w(test::kTps);
    auto& screen = w.create("Canvas");
    screen.add<Canvas>();
    auto& ctl = w.create("ctl");
    auto& clicks = ctl.add<Clicks>();
    auto& btn = w.create("back", &screen);
    auto& b = btn.add<Button>();
    b.target = &ctl;
    b.operation = "hit";
    b.argument = "back";
    b.anchorX = 0; b.anchorY = 1; b.pivotX = 0; b.pivotY = 1;   // 100 x 40 at the top-left corner
    auto& plus = w.create("plus", &screen);
    auto& hold = plus.add<Hold>();
    int taps = 0;
    PointerInput input(w);
    input.onScreenTap = [&](float, float) { ++taps; };

    input.press(50, 1060);
    input.release(50, 1060);
    EXPECT_EQ(clicks.got, std::vector<std::string>{"back"});

    input.press(960, 540);
    input.move(960, 300);   // dragged off the button
    input.release(960, 300);
    EXPECT_EQ(hold.got, (std::vector<PointerKind>{PointerKind::Press, PointerKind::Leave, PointerKind::Release}));

    input.press(1500, 200);
    input.release(1500, 200);
    EXPECT_EQ(taps, 1);
}

// A press reaches what is drawn on top: canvases by their sort order whatever their place in the
// tree, and a shown modal panel over everything drawn before it, which takes the presses beside
// it too (no click, no screen tap) while its own button and what is drawn over it still work.
TEST(PointerInput, AModalPanelTakesThePressesBesideItAndTheTopCanvasWins) {
    World w(test::kTps);
    auto& ctl = w.create("ctl");
    auto& clicks = ctl.add<Clicks>();
    auto button = [&](Object& parent, const char* name, float x, float y) -> Button& {
        auto& b = w.create(name, &parent).add<Button>();
        b.target = &ctl;
        b.operation = "hit";
        b.argument = name;
        b.anchorX = b.anchorY = 0;
        b.offsetX = x;
        b.offsetY = y;
        return b;
    };
    // Over everything, though first in the tree: a sort order above the screen's.
    auto& over = w.create("over");
    over.add<Canvas>().sortOrder = 10;
    button(over, "over", 1500, 100);
    auto& screen = w.create("Canvas");
    screen.add<Canvas>();
    button(screen, "room", 200, 500);
    button(screen, "under", 1500, 100);   // under the other canvas's button
    auto& panel = w.create("panel", &screen);
    auto& p = panel.add<Panel>();
    p.modal = true;
    p.width = 400;
    p.height = 400;
    button(panel, "leave", 0, 0);   // at the panel's bottom-left corner
    int taps = 0;
    PointerInput input(w);
    input.onScreenTap = [&](float, float) { ++taps; };
    auto tap = [&](float x, float y) {
        input.press(x, y);
        input.release(x, y);
    };

    panel.setActive(false);
    tap(250, 520);
    tap(1550, 120);
    tap(100, 100);
    EXPECT_EQ(clicks.got, (std::vector<std::string>{"room", "over"}));
    EXPECT_EQ(taps, 1);

    panel.setActive(true);
    clicks.got.clear();
    const Rect leave = layoutRect(*w.find("Canvas/panel/leave"));
    tap(250, 520);     // the room beside the panel
    tap(100, 100);     // empty screen
    tap(960, 540);     // the panel itself
    tap(1550, 120);    // drawn over the panel
    tap(leave.x + 5, leave.y + 5);
    EXPECT_EQ(clicks.got, (std::vector<std::string>{"over", "leave"}));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(input.at(250, 520), &p);
    EXPECT_EQ(input.at(100, 100), &p);
}
