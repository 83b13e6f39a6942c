#include "engine/world/object.hpp"
#include "engine/world/world.hpp"
#include "freeride/outfit.hpp"
#include "scenes/free_ride_templates.hpp"
#include "session/rider_kinds.hpp"
#include "session/scene_codes.hpp"
#include "session/scene_facts.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <string>

using session::riderKind;

// What a new kind or a new map must bring along: a free-ride scene with a room endpoint, a
// template with a camera and an outfit to dress, its outfits, and pace riders of the same world.
TEST(RiderKinds, EveryKindRidesAFreeRideSceneInATemplateItCanBeDressedIn) {
    test::ModuleRun m;
    const auto& coats = scenes::freeRideCoats();
    for (const session::RiderKind& k : session::allRiderKinds()) {
        SCOPED_TRACE(k.templatePath);
        EXPECT_EQ(&riderKind(k.gameModel), &k) << "two rows for kind " << k.gameModel;
        const auto& scene = session::sceneFacts(k.scene);
        EXPECT_EQ(scene.kind, session::RideKind::FreeRide) << k.scene;
        EXPECT_FALSE(scene.roomEndpoint.empty()) << k.scene;
        EXPECT_NE(m.world().scenes().find(k.scene), nullptr) << k.scene;
        EXPECT_FALSE(k.room.empty());
        EXPECT_LT(k.outfitFrom + 3, coats.size());
        const engine::Object* t = m.world().loadTemplate(k.templatePath);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->findChild("Camera"), nullptr);
        EXPECT_NE(freeride::outfitMaterial(*t), nullptr);
        EXPECT_EQ(riderKind(k.paceRiders).scene, k.scene) << "pace riders of another world";
    }
}

// A host code that picks a rider kind opens the world that kind rides in, as the lobby does.
TEST(RiderKinds, ACodeThatPicksAKindOpensItsWorld) {
    for (const session::SceneCode& c : session::allSceneCodes()) {
        if (c.gameModel) {
            EXPECT_EQ(riderKind(*c.gameModel).scene, c.scene) << "code " << c.code;
        }
    }
}

TEST(RiderKinds, AnyOtherKindRidesAsARunnerAndRoomsGoByTheWorld) {
    const session::RiderKind& runner = session::allRiderKinds().back();
    for (int n : {-1, 3, 1000}) EXPECT_EQ(&riderKind(n), &runner) << n;
    for (std::string_view text : {"", "01", " 1", "x", "2"}) EXPECT_EQ(&riderKind(text), &runner) << text;
    EXPECT_EQ(&riderKind(std::string_view("1")), &riderKind(1));
    EXPECT_EQ(session::freeRideRoomName("boatRoom"), "boatRoom");
    EXPECT_EQ(session::freeRideRoomName("bikeRoom"), "bikeRoom1");
    EXPECT_EQ(session::freeRideRoomName("somewhere"), "bikeRoom1");
}
