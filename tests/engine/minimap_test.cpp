// The minimap of scenes whose riders come and go: every switched-on marker gets an icon of its
// own in the container, the user's is drawn on top, and an icon goes with its rider, also when a
// scene ends and takes the container first.
#include "engine/ui/minimap.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

// A rider box made before the screen, as the free ride makes them: a scene change destroys the
// screen (and the icon container with it) before the riders.
struct MapScene {
    World& w;
    Object& riders;
    Object& icons;
    Minimap& map;
    const Object& rider;   // template: a marker switched off, as the rider templates have it

    explicit MapScene(World& world)
        : w(world), riders(w.create("realPlayerBox")), icons(makeScreen(w)), map(*w.find("Canvas/MapTexture")->get<Minimap>()),
          rider(*w.loadTemplate("Rider")) {}

    static Object& makeScreen(World& w) {
        w.addTemplate("Rider", [](World&, Object& root) { root.add<MinimapMarker>().on = false; });
        auto& canvas = w.create("Canvas");
        auto& tex = w.create("MapTexture", &canvas);
        auto& icons = w.create("Icons", &tex);
        w.create("LineIcon", &icons).add<Image>().sprite = "flag";
        tex.add<Minimap>().icons = &icons;
        return icons;
    }
    MinimapMarker& join(int kind, bool on = true) {
        auto& m = *w.instantiate(rider, &riders).get<MinimapMarker>();
        m.kind = kind;
        m.on = on;
        return m;
    }
    std::string shown() const { return map.findField("markers")->read(map); }
};

TEST(Minimap, EverySwitchedOnRiderGetsAnIconAndTheUsersStaysOnTop) {
    World w(test::kTps);
    MapScene s(w);
    MinimapMarker& before = s.join(2);
    MinimapMarker& user = s.join(1);
    MinimapMarker& off = s.join(2, false);
    test::frames(w, 1);
    EXPECT_EQ(s.shown(), "2,1");
    ASSERT_NE(user.icon, nullptr);
    EXPECT_EQ(user.icon->parent(), &s.icons);
    EXPECT_EQ(before.icon->parent(), &s.icons);
    EXPECT_EQ(off.icon, nullptr) << "a switched-off marker waits for its icon";
    EXPECT_EQ(s.icons.child(0)->name, "LineIcon") << "the start line stays under the riders";
    EXPECT_NE(before.icon, user.icon);

    // Riders who come later, or are switched on later, go under the user's icon.
    MinimapMarker& later = s.join(2);
    off.on = true;
    test::frames(w, 1);
    EXPECT_EQ(s.shown(), "2,2,2,1");
    EXPECT_EQ(s.icons.child(s.icons.childCount() - 1), user.icon);
    EXPECT_NE(later.icon, nullptr);

    // Switched off: not shown, the icon kept for when it comes back on.
    Object* kept = later.icon;
    later.on = false;
    test::frames(w, 1);
    EXPECT_EQ(s.shown(), "2,2,1");
    EXPECT_EQ(later.icon, kept);
    EXPECT_EQ(s.icons.childCount(), 5u);

    // A rider who leaves takes the icon along.
    const ObjectId gone = before.icon->id();
    w.destroy(&before.object());
    test::frames(w, 1);
    EXPECT_FALSE(w.alive(gone));
    EXPECT_EQ(s.icons.childCount(), 4u);
    EXPECT_EQ(s.shown(), "2,1");
    EXPECT_EQ(w.service<MinimapMarkers>().all.size(), 3u);
}

TEST(Minimap, ACopyOfARiderOnTheMapGetsAnIconOfItsOwn) {
    World w(test::kTps);
    MapScene s(w);
    MinimapMarker& first = s.join(2);
    test::frames(w, 1);
    ASSERT_NE(first.icon, nullptr);
    auto& copy = *w.instantiate(first.object(), &s.riders).get<MinimapMarker>();
    test::frames(w, 1);
    ASSERT_NE(copy.icon, nullptr);
    EXPECT_NE(copy.icon, first.icon);
    EXPECT_EQ(s.shown(), "2,2");
    w.destroy(&copy.object());
    test::frames(w, 1);
    EXPECT_TRUE(w.alive(first.icon->id())) << "the copy took only its own icon";
}

TEST(Minimap, ASceneEndingTakesTheIconsBeforeTheRidersWithoutHarm) {
    World w(test::kTps);
    w.scenes().add("ride", [](World& world) {
        MapScene s(world);
        s.join(1);
        for (int i = 0; i < 3; ++i) s.join(2);
    });
    w.scenes().add("next", [](World& world) { world.create("Empty"); });
    w.loadScene("ride");
    test::frames(w, 2);
    ASSERT_EQ(w.service<MinimapMarkers>().all.size(), 4u);
    ASSERT_EQ(w.find("Canvas/MapTexture/Icons")->childCount(), 5u);
    w.loadScene("next");
    test::frames(w, 2);
    EXPECT_TRUE(w.service<MinimapMarkers>().all.empty());
    EXPECT_EQ(w.find("Canvas"), nullptr);
}

TEST(Minimap, WithoutAMinimapMarkersKeepTheIconsTheSceneGaveThem) {
    // The track race hands out its own icons and orders them itself.
    World w(test::kTps);
    auto& icons = w.create("Icons");
    Object& a = w.create("Icon0", &icons);
    Object& b = w.create("Icon1", &icons);
    auto& user = w.create("rider0").add<MinimapMarker>();
    user.kind = 1;
    user.icon = &a;
    w.create("rider1").add<MinimapMarker>().icon = &b;
    test::frames(w, 2);
    EXPECT_EQ(icons.child(0), &a);
    EXPECT_EQ(icons.childCount(), 2u);
    EXPECT_FALSE(user.iconMadeByMap());
}

} // namespace
