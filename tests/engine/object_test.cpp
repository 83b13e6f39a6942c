#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {
bool near(Vec3 a, Vec3 b) { return length(a - b) < 1e-4f; }

struct Holder : Cloneable<Holder> {
    Object* other = nullptr;
    int value = 0;
    std::string_view typeName() const override { return "Holder"; }
    void remap(const CloneMap& m) override { if (auto it = m.find(other); it != m.end()) other = it->second; }
};
}

TEST(Object, FindWalksSlashPathsAndSkipsMissingParts) {
    World w(test::kTps);
    auto& canvas = w.create("Canvas");
    auto& ui = w.create("UIElements", &canvas);
    auto& back = w.create("back", &ui);
    EXPECT_EQ(w.find("Canvas/UIElements/back"), &back);
    EXPECT_EQ(canvas.find("UIElements/back"), &back);
    EXPECT_EQ(w.find("Canvas/Nope/back"), nullptr);
    EXPECT_EQ(w.findByName("back"), &back);
}

TEST(Object, SiblingIndexMovesWithinTheParent) {
    World w(test::kTps);
    auto& icons = w.create("Icons");
    Object* c[4];
    for (int i = 0; i < 4; ++i) c[i] = &w.create("i" + std::to_string(i), &icons);
    c[0]->setAsLastSibling();
    EXPECT_EQ(icons.child(3), c[0]);
    EXPECT_EQ(c[1]->siblingIndex(), 0);
    c[0]->setSiblingIndex(1);
    EXPECT_EQ(icons.child(1), c[0]);
    EXPECT_EQ(icons.child(2), c[2]);
}

TEST(Object, ReparentKeepsOrResetsWorldPlacement) {
    World w(test::kTps);
    auto& a = w.create("a");
    a.localPosition = {10, 0, 0};
    a.localRotation = fromEuler({0, 90, 0});
    a.localScale = {2, 2, 2};
    auto& b = w.create("b");
    b.localPosition = {1, 2, 3};

    b.setParent(&a, true);
    EXPECT_TRUE(near(b.position(), {1, 2, 3}));
    EXPECT_NEAR(b.localScale.x, 0.5f, 1e-5f);

    auto& c = w.create("c");
    c.localPosition = {1, 0, 0};
    c.setParent(&a, false);
    EXPECT_TRUE(near(c.localPosition, {1, 0, 0}));
    // (1,0,0) scaled by 2 and turned 90 degrees about Y lands on -Z.
    EXPECT_TRUE(near(c.position(), {10, 0, -2}));
    EXPECT_THROW(a.setParent(&c), std::logic_error);
}

TEST(Object, InstantiateDeepCopiesAndPointsReferencesIntoTheCopy) {
    World w(test::kTps);
    w.addTemplate("Prefabs/Rider", [](World& world, Object& root) {
        auto& cam = world.create("Camera", &root);
        cam.setActive(false);
        auto& h = root.add<Holder>();
        h.other = &cam;
        h.value = 7;
        root.tag = "Player";
    });
    const Object* t = w.loadTemplate("Prefabs/Rider");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(w.loadTemplate("Prefabs/Rider"), t);   // built once
    EXPECT_EQ(w.loadTemplate("Prefabs/None"), nullptr);
    EXPECT_EQ(w.findByName("Rider"), nullptr);       // templates are not in the scene

    Object& a = w.instantiate(*t);
    Object& b = w.instantiate(*t);
    EXPECT_EQ(a.name, "Rider(Clone)");
    EXPECT_EQ(a.tag, "Player");
    ASSERT_NE(a.findChild("Camera"), nullptr);
    EXPECT_FALSE(a.findChild("Camera")->activeSelf());
    EXPECT_EQ(a.get<Holder>()->other, a.findChild("Camera"));
    EXPECT_EQ(b.get<Holder>()->other, b.findChild("Camera"));
    EXPECT_EQ(b.get<Holder>()->value, 7);
    EXPECT_NE(a.id(), b.id());
}
