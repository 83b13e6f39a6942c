/*
 * Holds the table of scene facts against the world that builds the scenes and the codes that name
 * them, then pins what a lookup gives for a name without a row.
 */
#include "session/scene_codes.hpp"
#include "session/scene_facts.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

using session::sceneFacts;

TEST(SceneFacts, EveryRowOpensAsASceneAndEveryCodeNamesARow) {
    test::ModuleRun m;
    std::set<std::string_view> names;
    for (const auto& s : session::allScenes()) {
        EXPECT_TRUE(names.insert(s.name).second) << "two rows for " << s.name;
        EXPECT_NE(m.world().scenes().find(s.name), nullptr) << s.name << " has no builder";
    }
    for (const session::SceneCode& c : session::allSceneCodes()) {
        // Comparing addresses shows that the lookup lands on this very row, so of two rows with
        // the same code one would fail here.
        EXPECT_EQ(session::findSceneCode(c.code), &c) << c.code;
        EXPECT_TRUE(names.contains(c.scene)) << c.scene << " of code " << c.code << " has no row";
    }
}

TEST(SceneFacts, NamesCompareExactlyAndOthersReadTheFallbackRow) {
    // "loading" has to miss as well, since the row tested at the end is spelled with a capital.
    for (std::string_view other : {"BIKE1", "bike1 ", "", "loading"}) {
        const auto& f = sceneFacts(other);
        EXPECT_TRUE(f.name.empty()) << other;
        EXPECT_EQ(f.kind, session::RideKind::None) << other;
        EXPECT_EQ(f.laps, 2) << other;
        EXPECT_FALSE(f.riderScale) << other;
        EXPECT_EQ(f.uploadDeviceType, "1") << other;
        EXPECT_EQ(f.telemetry.instance, "movePlayer") << other;
        EXPECT_TRUE(f.roomEndpoint.empty()) << other;
    }
    // While the host-facing loading screen shows, telemetry is dropped.
    EXPECT_TRUE(sceneFacts("Loading").telemetry.instance.empty());
}
