/*
 * Checks the object tree of a World: lookup, sibling order, reparenting, copying from templates,
 * and the world placement cached at each level. Every test builds its own World, so no objects are
 * shared between tests. The later placement tests change something in the parent chain, then
 * compare the matrices the objects report with ones worked out separately from local matrices or
 * from the container's matrix. Comparisons allow a small tolerance, since the values pass through
 * float rotations and inverses.
 */
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace engine;

namespace {
// The tolerance is an absolute distance. At coordinates around 100, the largest used here,
// neighbouring floats are about 0.000008 apart, so 1e-4 leaves room for a few roundings.
bool near(Vec3 a, Vec3 b) { return length(a - b) < 1e-4f; }

// A component that refers to another object, to show what copying does with such references. It
// does not own `other`.
struct Holder : Cloneable<Holder> {
    Object* other = nullptr;
    int value = 0;
    std::string_view typeName() const override { return "Holder"; }
    // The map leads from originals to their copies. A target that is not in it lies outside the
    // copied tree, so the pointer is left as it was.
    void remap(const CloneMap& m) override { if (auto it = m.find(other); it != m.end()) other = it->second; }
};
}

TEST(Object, FindWalksSlashPathsAndSkipsMissingParts) {
    World w(test::kTps);
    auto& canvas = w.create("Canvas");
    auto& ui = w.create("UIElements", &canvas);
    auto& back = w.create("back", &ui);
    // A path from the world begins with the name of a root; one from an object begins with its
    // child and leaves out the object's own name.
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
    // The order is now i1, i2, i3, i0.
    c[0]->setAsLastSibling();
    EXPECT_EQ(icons.child(3), c[0]);
    EXPECT_EQ(c[1]->siblingIndex(), 0);
    // Taking i0 out and putting it in at 1 gives i1, i0, i2, i3, so i2 is pushed on to index 2.
    c[0]->setSiblingIndex(1);
    EXPECT_EQ(icons.child(1), c[0]);
    EXPECT_EQ(icons.child(2), c[2]);
}

TEST(Object, ReparentKeepsOrResetsWorldPlacement) {
    World w(test::kTps);
    auto& a = w.create("a");
    a.setLocalPosition({10, 0, 0});
    a.setLocalRotation(fromEuler({0, 90, 0}));
    a.setLocalScale({2, 2, 2});
    auto& b = w.create("b");
    b.setLocalPosition({1, 2, 3});

    // Keeping the world placement means new local values: under a parent scaled by 2, a world
    // scale of 1 needs a local scale of 0.5.
    b.setParent(&a, true);
    EXPECT_TRUE(near(b.position(), {1, 2, 3}));
    EXPECT_NEAR(b.localScale().x, 0.5f, 1e-5f);

    auto& c = w.create("c");
    c.setLocalPosition({1, 0, 0});
    c.setParent(&a, false);
    EXPECT_TRUE(near(c.localPosition(), {1, 0, 0}));
    // (1,0,0) scaled by 2 and turned 90 degrees about Y lands on -Z.
    EXPECT_TRUE(near(c.position(), {10, 0, -2}));
    // c is already a child of a, so this would close a loop, and a walk up the parents such as the
    // one in chainMatrix would never end.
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

    // Two copies are made so that a reference left pointing into the template, or into the other
    // copy, shows up below.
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
    // Tag search finds the copies; the empty tag is "no tag" and finds nothing, though the
    // cameras carry it.
    EXPECT_EQ(w.findWithTag("Player"), &a);
    EXPECT_EQ(a.findChild("Camera")->tag, "");
    EXPECT_EQ(w.findWithTag(""), nullptr);
}

namespace {
// The world matrix rebuilt from the parent chain, as the cache must always agree with.
Mat4 chainMatrix(const Object& o) {
    // Each parent multiplies from the left, so the innermost local matrix applies first: for the
    // tag it is box * rider * tag. Only local matrices are used, so a stale world cache cannot
    // hide here.
    Mat4 m = o.localMatrix();
    for (const Object* p = o.parent(); p; p = p->parent()) m = p->localMatrix() * m;
    return m;
}
bool sameMatrix(const Mat4& a, const Mat4& b) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > 1e-4f) return false;
    return true;
}
}

TEST(Object, CachedWorldPlacementFollowsEveryMoveUpTheChain) {
    World w(test::kTps);
    auto& box = w.create("NPCBox");
    auto& rider = w.create("rider", &box);
    auto& tag = w.create("tag", &rider);
    tag.setLocalPosition({0, 2, 0});
    rider.setLocalPosition({3, 0, 0});
    // Read once, so every level holds a cached matrix that the moves below must invalidate.
    ASSERT_TRUE(sameMatrix(tag.worldMatrix(), chainMatrix(tag)));

    // The moves run in order on the same objects and add up; none is undone before the next.
    struct Move { const char* what; std::function<void()> apply; };
    const Move moves[] = {
        {"container moves", [&] { box.setLocalPosition({10, 0, 5}); }},
        {"container turns", [&] { box.setLocalRotation(fromEuler({0, 90, 0})); }},
        {"container scales", [&] { box.setLocalScale({2, 2, 2}); }},
        {"rider moves in world terms", [&] { rider.setPosition({-4, 1, 7}); }},
        {"rider turns in world terms", [&] { rider.setRotation(fromEuler({0, -30, 0})); }},
        {"rider leaves the container, keeping its place", [&] { rider.setParent(nullptr, true); }},
        {"rider joins a moved container, keeping local values", [&] {
             // The box moves while the rider is not its child, so the rider must pick up the new
             // place on joining.
             box.setLocalPosition({-20, 0, 0});
             rider.setParent(&box, false);
         }},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        m.apply();
        EXPECT_TRUE(sameMatrix(tag.worldMatrix(), chainMatrix(tag)));
        EXPECT_TRUE(sameMatrix(rider.worldMatrix(), chainMatrix(rider)));
        EXPECT_TRUE(near(tag.position(), chainMatrix(tag).translation()));
        // The tag has no rotation of its own, so it faces where the rider does. A turned axis is
        // compared rather than the quaternions, because q and -q are the same turn.
        EXPECT_TRUE(near(rotate(tag.rotation(), {0, 0, 1}), rotate(rider.rotation(), {0, 0, 1})));
        // The inverse must follow the moves too: multiplied by the current world matrix it has to
        // give the identity.
        Mat4 back = tag.worldToLocalMatrix() * tag.worldMatrix();
        EXPECT_TRUE(sameMatrix(back, Mat4{}));
    }
    // Scale 2 kept on leaving the container, then doubled again on joining it by local values.
    EXPECT_TRUE(near(rider.worldScale(), {4, 4, 4}));
}

TEST(Object, SetPositionUnderATurnedScaledContainerLandsWhereAsked) {
    World w(test::kTps);
    auto& box = w.create("box");
    box.setLocalPosition({5, 1, -2});
    box.setLocalRotation(fromEuler({0, 45, 10}));
    // The scale differs by axis on purpose. With an equal scale, turning and scaling can be
    // swapped without effect, so undoing them in the wrong order would go unnoticed.
    box.setLocalScale({2, 0.5f, 3});
    auto& rider = w.create("rider", &box);
    for (Vec3 target : {Vec3{0, 0, 0}, Vec3{100, -3, 42}, Vec3{-7.5f, 2, 0.25f}}) {
        rider.setPosition(target);
        EXPECT_TRUE(near(rider.position(), target));
        EXPECT_TRUE(near(rider.worldMatrix().translation(), target));
        Quat q = fromEuler({0, 123, 0});
        rider.setRotation(q);
        EXPECT_TRUE(near(rotate(rider.rotation(), {0, 0, 1}), rotate(q, {0, 0, 1})));
    }
}

// A child placed in world terms keeps that place until something above it moves; then it
// moves with its container like any child, however deep the move starts.
TEST(Object, AChildPlacedInWorldTermsMovesWithItsContainersLater) {
    World w(test::kTps);
    auto& outer = w.create("outer");
    auto& box = w.create("NPCBox", &outer);
    box.setLocalPosition({5, 1, -2});
    box.setLocalRotation(fromEuler({0, 90, 0}));
    box.setLocalScale({2, 2, 2});
    auto& rider = w.create("rider", &box);
    auto& tag = w.create("tag", &rider);
    tag.setLocalPosition({0, 2, 0});

    struct Move { const char* what; std::function<void()> apply; };
    const Move moves[] = {
        {"the container moves", [&] { box.setLocalPosition({-3, 0, 8}); }},
        {"the container turns", [&] { box.setLocalRotation(fromEuler({0, -40, 5})); }},
        {"the container scales", [&] { box.setLocalScale({0.5f, 1, 3}); }},
        {"the container's parent moves", [&] { outer.setLocalPosition({20, 0, 0}); }},
        {"the container's parent turns", [&] { outer.setLocalRotation(fromEuler({0, 30, 0})); }},
    };
    // With true the tag's matrix is read, and so cached, before the move. The rider's own is read
    // in both rounds, for inBox.
    for (bool readBetween : {false, true}) {
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(m.what) + (readBetween ? ", matrices read before" : ""));
            // x is -4 in the first round and 3 in the second (1 * 7 - 4).
            const Vec3 target{float(readBetween) * 7 - 4, 1.5f, 12};
            const Quat facing = fromEuler({0, 123, 0});
            rider.setPosition(target);
            rider.setRotation(facing);
            if (readBetween) (void)tag.worldMatrix();
            ASSERT_TRUE(near(rider.position(), target));
            // Where the rider sits in the container before the move is where it must stay.
            const Mat4 inBox = box.worldToLocalMatrix() * rider.worldMatrix();
            m.apply();
            // The box's matrix already includes its parent's, so the same formula serves the moves
            // of `outer`.
            const Mat4 expected = box.worldMatrix() * inBox;
            EXPECT_TRUE(near(rider.position(), expected.translation()));
            EXPECT_TRUE(sameMatrix(rider.worldMatrix(), expected));
            EXPECT_TRUE(sameMatrix(rider.worldMatrix(), chainMatrix(rider)));
            EXPECT_TRUE(sameMatrix(tag.worldMatrix(), chainMatrix(tag)));
            // The expected facing comes from the rotations alone. Once the box is scaled by {0.5,
            // 1, 3}, the axes of the world matrix are stretched and no longer give a pure turn.
            EXPECT_TRUE(near(rotate(rider.rotation(), {0, 0, 1}), rotate(box.rotation() * rider.localRotation(), {0, 0, 1})));
        }
    }
    // Placed in world terms, then moved to another parent by its local values.
    rider.setPosition({1, 2, 3});
    // Read before the change of parent: these numbers must survive it, while the world position
    // becomes whatever they mean under `outer`.
    const Vec3 local = rider.localPosition();
    rider.setParent(&outer, false);
    EXPECT_TRUE(near(rider.localPosition(), local));
    EXPECT_TRUE(near(rider.position(), outer.worldMatrix().transformPoint(local)));
}
