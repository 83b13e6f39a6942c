// The free ride's minimap in this process: a marker with an icon of its own for every rider of
// the room, the user's on top, a leaving rider's icon gone with the rider, and the whole world on
// the map.
#include "engine/ui/minimap.hpp"
#include "free_ride_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <set>

using test::FreeRideFixture;

namespace {

struct FreeRideMinimap : FreeRideFixture {
    engine::Object* icons() { return m->world().find("Canvas/UIElements/Minimap/MapContent/MapTexture/Icons"); }
    engine::Object* mapTexture() { return m->world().find("Canvas/UIElements/Minimap/MapContent/MapTexture"); }
    std::vector<engine::Object*> riders() {
        std::vector<engine::Object*> out;
        for (std::size_t i = 0; i < init().realPlayerBox->childCount(); ++i)
            if (engine::Object* r = init().realPlayerBox->child(i); !r->gone()) out.push_back(r);
        return out;
    }
};

} // namespace

TEST_F(FreeRideMinimap, EveryRiderHasAMarkerOfItsKindTheUsersOnTopAndALeaverTakesItsIcon) {
    open("6");
    roomAnswers();
    addRemote(record("r1", 1, 10));
    addRemote(record("r2", 2, 20, "1"));
    m->frames(1);
    engine::Object* box = icons();
    ASSERT_NE(box, nullptr);
    const auto all = riders();
    ASSERT_GE(all.size(), 3u) << "pace riders and the two remote riders";

    std::set<const engine::Object*> icons;
    for (engine::Object* r : all) {
        auto* marker = r->get<engine::MinimapMarker>();
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->kind, 2) << r->name;
        EXPECT_TRUE(marker->on) << r->name;
        ASSERT_NE(marker->icon, nullptr) << r->name;
        EXPECT_EQ(marker->icon->parent(), box);
        icons.insert(marker->icon);
    }
    auto* mine = init().Mycharacter->get<engine::MinimapMarker>();
    EXPECT_EQ(mine->kind, 1);
    EXPECT_EQ(box->child(box->childCount() - 1), mine->icon) << "the user's marker is drawn on top";
    EXPECT_EQ(icons.size(), all.size()) << "two riders share an icon";
    EXPECT_EQ(box->childCount(), all.size() + 1) << "an icon that no rider stands behind";
    const std::string shown = get("MapTexture", "markers");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '2'), std::ptrdiff_t(all.size())) << shown;
    EXPECT_TRUE(shown.ends_with(",1")) << shown;

    // The room says r1 left: its rider goes, and its icon with it.
    engine::Object* r1 = rider("r1")->object().get<engine::MinimapMarker>()->icon;
    const engine::ObjectId gone = r1->id();
    init().destroyRealPlayers("r1");
    m->frames(1);
    EXPECT_FALSE(m->world().alive(gone));
    EXPECT_EQ(box->childCount(), all.size());
    EXPECT_EQ(box->child(box->childCount() - 1), mine->icon);

    // Pace riders who come later go under the user's marker.
    init().beginCreateNpc(2, 0);
    m->frames(1);
    EXPECT_EQ(box->childCount(), riders().size() + 1);
    EXPECT_EQ(box->child(box->childCount() - 1), mine->icon);
}

TEST_F(FreeRideMinimap, TheMapHoldsEveryRouteWholeAndNoMore) {
    for (const char* code : {"6", "10"}) {
        SCOPED_TRACE(code);
        open(code);
        auto* view = mapTexture()->get<engine::MinimapView>();
        ASSERT_NE(view, nullptr);
        float reach = 0;   // the farthest a waypoint lies from the map's centre along an axis
        for (const engine::Path* route : init().Paths)
            for (const engine::Vec3& p : route->points) {
                const float dx = std::abs(p.x - view->centreX), dz = std::abs(p.z - view->centreZ);
                EXPECT_LE(dx, view->worldRadius);
                EXPECT_LE(dz, view->worldRadius);
                reach = std::max({reach, dx, dz});
            }
        EXPECT_GT(reach, view->worldRadius * 0.95f) << "the map shows more than the world";
    }
}
