/*
 * Checks the geometry the renderer draws by numbers instead of pictures: winding against normals,
 * sizes in several poses, triangle counts and camera projection. The tests build their meshes
 * directly and measure bounding boxes or counts, with two helpers for the longer work: one boxes a
 * rider in a given pose, the other searches a mesh for a triangle facing the wrong way. Each test
 * builds its own input, and most limits are ranges, so shapes can be adjusted within them.
 */
#include "engine/mesh/mesh.hpp"
#include "render/camera_view.hpp"
#include "render/rider_models.hpp"
#include "render/track_mesh.hpp"
#include "scenes/scenery_models.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace render;
using scenes::buildScenery;
using scenes::buildStartBanner;
using Kind = scenes::Model;

namespace {
// Part vertices are stored unposed, so each part goes through the matrix of the same index before
// it is added to the box.
Bounds posedBounds(Kind k, float phase) {
    RiderModel r = buildRider(k, Color::rgb(0xff0000), Color::rgb(0x00ff00));
    std::vector<Mat4> pose;
    poseRider(k, phase, pose);
    EXPECT_EQ(pose.size(), r.parts.size());
    Bounds b;
    // A size mismatch is reported above without ending the test, so the loop stops at the shorter
    // list.
    for (std::size_t i = 0; i < r.parts.size() && i < pose.size(); ++i)
        for (auto& v : r.parts[i].vertices) b.add(pose[i].transformPoint(v.p));
    return b;
}

// Faces are drawn one-sided: the side a triangle's winding shows must be the side its normal
// (which lights it) faces. The first triangle where they disagree, or -1.
long firstFaceWoundAgainstItsNormal(const Mesh& m) {
    // Three consecutive vertices make a triangle. Adding 2 on the left keeps an empty mesh out of
    // the loop, where an unsigned size() - 2 would wrap round.
    for (std::size_t i = 0; i + 2 < m.vertices.size(); i += 3) {
        const auto &a = m.vertices[i], &b = m.vertices[i + 1], &c = m.vertices[i + 2];
        // For a (0,0,0), b (1,0,0), c (0,1,0) this gives (0,0,1), so normals towards +z agree and
        // those towards -z do not.
        const Vec3 wound = engine::cross(b.p - a.p, c.p - a.p);
        if (engine::length(wound) < 1e-9f) continue;   // a sliver shows nothing either way
        if (engine::dot(wound, a.n + b.n + c.n) <= 0) return long(i / 3);
    }
    return -1;
}
}

TEST(Meshes, EveryFaceShowsTheSideItsNormalFacesEvenPlacedInAMirror) {
    std::vector<std::pair<std::string, Mesh>> meshes;
    for (Kind k : {Kind::Tree, Kind::Rock, Kind::House, Kind::Buoy, Kind::Flag, Kind::Gate, Kind::Tower, Kind::Cone})
        meshes.emplace_back("scenery " + std::to_string(int(k)), buildScenery(k, Color::rgb(0x336633), Color::rgb(0x996633)));
    for (Kind k : {Kind::BikeRider, Kind::BoatRower, Kind::Runner}) {
        RiderModel r = buildRider(k, Color::rgb(0xff0000), Color::rgb(0x00ff00));
        for (std::size_t i = 0; i < r.parts.size(); ++i)
            meshes.emplace_back("rider " + std::to_string(int(k)) + " part " + std::to_string(i), r.parts[i]);
    }
    meshes.emplace_back("banner", buildStartBanner(12, Color::rgb(0xff0000)));
    // Scenery combined under a mirroring placement, as a group scaled by -1 on one axis gives.
    auto house = std::make_shared<Mesh>(buildScenery(Kind::House, Color::rgb(0x336633), Color::rgb(0x996633)));
    Mesh combined;
    // The scales -1, 1 and 2 multiply to a negative number, so this placement reverses winding,
    // while the second does not: one combined mesh must get both right.
    engine::combineMeshes(combined, {{house, Mat4::trs({5, 0, 2}, engine::fromEuler({0, 30, 0}), {-1, 1, 2})},
                                     {house, Mat4::trs({-5, 0, 2}, {}, {1, 1, 1})}});
    meshes.emplace_back("combined in a mirror", combined);
    for (const auto& [name, mesh] : meshes) EXPECT_EQ(firstFaceWoundAgainstItsNormal(mesh), -1) << name;
}

TEST(RiderModels, AreLowPolyAndHumanSizedInEveryPhase) {
    struct Case { Kind kind; float minH, maxH, maxHalfLength; };
    const Case cases[] = {{Kind::BikeRider, 1.5f, 2.0f, 1.2f}, {Kind::BoatRower, 0.9f, 1.5f, 2.6f}, {Kind::Runner, 1.6f, 1.9f, 0.8f}};
    for (const Case& c : cases) {
        RiderModel r = buildRider(c.kind, Color::rgb(0xff0000), Color::rgb(0x00ff00));
        std::size_t tris = 0;
        for (auto& p : r.parts) tris += p.triangles();
        EXPECT_GT(tris, 50u) << int(c.kind);
        EXPECT_LT(tris, 6000u) << int(c.kind);
        for (float phase : {0.f, 0.25f, 0.5f, 0.75f}) {
            Bounds b = posedBounds(c.kind, phase);
            EXPECT_GT(b.max.y, c.minH) << int(c.kind) << " phase " << phase;
            EXPECT_LT(b.max.y, c.maxH) << int(c.kind) << " phase " << phase;
            EXPECT_GT(b.min.y, -0.3f) << int(c.kind) << " phase " << phase;
            // The farther end from the origin along z counts: a box from -1.0 to 0.7 gives 1.0.
            EXPECT_LT(std::max(-b.min.z, b.max.z), c.maxHalfLength) << int(c.kind) << " phase " << phase;
        }
    }
}

TEST(RiderModels, TheAnimationMovesPartsAndPhaseSpeedFollowsSpeed) {
    std::vector<Mat4> a, b;
    poseRider(Kind::BikeRider, 0, a);
    poseRider(Kind::BikeRider, 0.25f, b);
    EXPECT_NE(a.back().translation(), b.back().translation());   // a shin moved with the pedal
    EXPECT_EQ(cyclesPerSecond(Kind::BikeRider, 0), 0);
    EXPECT_FLOAT_EQ(cyclesPerSecond(Kind::BikeRider, 10), 2 * cyclesPerSecond(Kind::BikeRider, 5));
}

TEST(RiderModels, ABoneRunsFromItsStartToItsEnd) {
    // The bone is (0, -1, 0.5), about 1.118 long, so the matrix must stretch the unit y axis as
    // well as turn it.
    Vec3 a{1, 2, 3}, b{1, 1, 3.5f};
    Mat4 m = boneMatrix(a, b);
    Vec3 p0 = m.transformPoint({0, 0, 0}), p1 = m.transformPoint({0, 1, 0});
    EXPECT_NEAR(engine::length(p0 - a), 0, 1e-5f);
    EXPECT_NEAR(engine::length(p1 - b), 0, 1e-5f);
}

TEST(SceneryModels, EveryKindHasAShapeStandingOnTheGround) {
    for (Kind k : {Kind::Tree, Kind::Rock, Kind::House, Kind::Buoy, Kind::Flag, Kind::Gate, Kind::Tower, Kind::Cone}) {
        Mesh m = buildScenery(k, Color::rgb(0x336633), Color::rgb(0x996633));
        EXPECT_GT(m.triangles(), 4u) << int(k);
        Bounds b = boundsOf(m);
        EXPECT_GT(b.max.y, 0.5f) << int(k);
        EXPECT_LT(b.max.y, 15) << int(k);
        EXPECT_GT(b.min.y, -1) << int(k);   // rocks sit half sunk
    }
    Bounds banner = boundsOf(buildStartBanner(12, Color::rgb(0xff0000)));
    // The full width is 0.24 more than the 12 asked for, give or take 0.1.
    EXPECT_NEAR(banner.max.x - banner.min.x, 12.24f, 0.1f);
}

TEST(TrackMesh, ARibbonCoversTheLoopAtItsWidth) {
    std::vector<Vec3> square{{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
    engine::TrackView road;
    road.width = 10;
    // Four points closed into a loop make four segments: 4 x 6 triangles plus two dashed segments
    // of 2 gives 28.
    Mesh m = buildTrack(square, true, road);
    // Surface (2), two kerbs (4) and the dashes on every other segment.
    EXPECT_EQ(m.triangles(), 4u * 6 + 2u * 2);
    Bounds b = boundsOf(m);
    // The centre line runs at 50 and half the width is 5, so the mesh must reach past the road's
    // edge at 55.
    EXPECT_GT(b.max.x, 55);
    EXPECT_LT(b.max.x, 62);
    EXPECT_GT(b.min.y, 0);
    EXPECT_LT(b.max.y, 0.2f);
    engine::TrackView water = road;
    water.water = true;
    EXPECT_GT(buildTrack(square, true, water).triangles(), 4u * 2);
    // A single point has no segment to draw, so the mesh stays empty.
    EXPECT_EQ(buildTrack({{0, 0, 0}}, true, road).triangles(), 0u);
}

TEST(CameraView, ProjectsAheadToTheCentreAndRightToTheRight) {
    CameraView c = makeCamera({0, 2, 0}, engine::lookRotation({0, 0, 1}), 60, 0.3f, 1000, 16.f / 9.f);
    float x, y, d;
    // ASSERT ends the test on failure, before the uninitialised outputs are read.
    ASSERT_TRUE(c.project({0, 2, 10}, x, y, d));
    EXPECT_NEAR(x, 0, 1e-5f);
    EXPECT_NEAR(y, 0, 1e-5f);
    EXPECT_NEAR(d, 10, 1e-4f);
    // This point lies 3 right of and 2 above the view axis, so y must grow upwards.
    ASSERT_TRUE(c.project({3, 4, 10}, x, y, d));
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);
    EXPECT_FALSE(c.project({0, 2, -5}, x, y, d));
}
