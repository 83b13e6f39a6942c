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
    load->allowSceneActivation = false;
    test::seconds(w, 2);
    EXPECT_FLOAT_EQ(load->progress, 0.9f);
    EXPECT_FALSE(load->isDone);
    EXPECT_NE(w.findByName("bar"), nullptr);
    load->allowSceneActivation = true;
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
    Hold() { raycastTarget = true; }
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
