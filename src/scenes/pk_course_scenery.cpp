/*
 * Dresses a closed course by walking its waypoints once and collecting parts for both sides:
 * fences, spectators, flags, and scattered trees, houses and rocks. Parts gather in a list that is
 * turned into one scene group per stretch and handed to the mesh combiner, then emptied for the
 * next stretch. Meshes are built once up front and shared among the parts. Placement draws from
 * one generator with a fixed seed, so an added or removed draw shifts everything placed after it.
 */
#include "scenes/pk_course_scenery.hpp"

#include "engine/mesh/mesh_components.hpp"
#include "engine/util/rng.hpp"
#include "engine/world/world.hpp"
#include "scenes/scenery_models.hpp"
#include "scenes/track_shapes.hpp"
#include "util/combine_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace scenes {

using engine::Color;
using engine::Vec3;

namespace {

constexpr std::size_t kStretch = 40;     // waypoints per merged group (200 units)
// Must divide kStretch if sections are to start evenly in each group; at 5 units a waypoint a
// section is 10 units long.
constexpr std::size_t kFenceEvery = 2;   // waypoints per fence section
constexpr float kFenceOut = 2.2f;        // beyond the road's edge
constexpr std::uint32_t kShirts[] = {0xe63b2e, 0x2f7de1, 0xf2b705, 0x38b255, 0x9b4dca, 0xffffff};
constexpr std::uint32_t kFlags[] = {0xe63b2e, 0xffffff, 0x2f7de1, 0xf2b705};

// A piece waiting to be merged; yaw is in degrees.
struct Part { std::shared_ptr<engine::Mesh> mesh; Vec3 at; float yaw; Vec3 scale; };

// Degrees about the vertical, from +z towards +x: (0, 0, 1) gives 0 and (1, 0, 0) gives 90. Height
// is ignored.
float yawOf(Vec3 d) { return std::atan2(d.x, d.z) * 180.f / 3.14159265f; }

// Waypoints from `i` along the closed line, either way.
std::size_t ringDistance(std::size_t a, std::size_t b, std::size_t n) {
    // The shorter way round wins: with 240 waypoints, 235 and 3 are 232 apart one way and 8 the
    // other, so the result is 8. Both indices must be below n.
    const std::size_t d = a > b ? a - b : b - a;
    return std::min(d, n - d);
}

} // namespace

void placePkCourseScenery(engine::World& w, engine::Object& parent, const std::vector<Vec3>& centre, float roadWidth,
                          const std::vector<std::size_t>& checkpoints) {
    const std::size_t n = centre.size();
    if (n < 4) return;
    engine::Rng rng(0x5eed9c);   // the same course on every race
    const float half = roadWidth / 2;
    // White and shared by the whole course; the colours go into the mesh builders instead, which
    // lets differently coloured parts merge under one material.
    auto material = std::make_shared<engine::Material>(engine::Material{"course", Color::rgb(0xffffff), nullptr});
    auto mesh = [](engine::Mesh m) { return std::make_shared<engine::Mesh>(std::move(m)); };
    // The length of the fence mesh, taken from the average waypoint spacing; single sections are
    // stretched to fit below.
    const float section = loopLength(centre) / float(n) * float(kFenceEvery);
    const auto fence = mesh(buildFence(section, Color::rgb(0xe9e2cf)));
    const auto tree = mesh(buildScenery(Model::Tree, Color::rgb(0x3f7f3a), Color::rgb(0x202020)));
    const auto pine = mesh(buildScenery(Model::Tree, Color::rgb(0x2f6a35), Color::rgb(0x202020)));
    const auto house = mesh(buildScenery(Model::House, Color::rgb(0xd8c8a8), Color::rgb(0x8a3b2a)));
    const auto rock = mesh(buildScenery(Model::Rock, Color::rgb(0x8a8a84), Color::rgb(0x6a6a64)));
    std::vector<std::shared_ptr<engine::Mesh>> people, flags;
    for (std::uint32_t c : kShirts) people.push_back(mesh(buildSpectator(Color::rgb(c), Color::rgb(0x2a2f3a))));
    for (std::uint32_t c : kFlags) flags.push_back(mesh(buildScenery(Model::Flag, Color::rgb(c), Color::rgb(0x202020))));

    const std::vector<Vec3> left = laneLine(centre, -(half + kFenceOut)), right = laneLine(centre, half + kFenceOut);
    // Far from every part of the course, so nothing stands on a road that bends back near it.
    auto clear = [&](Vec3 p, float room) {
        // Tests against the whole centre line, not just the nearby waypoints, and on the ground
        // plane only.
        return std::all_of(centre.begin(), centre.end(), [&](Vec3 c) { return std::hypot(c.x - p.x, c.z - p.z) > half + room; });
    };
    // Gives the number of spectators per side at a waypoint. The value 3 also marks the start area
    // for the flags below, so change both together.
    auto busy = [&](std::size_t i) {   // the start and finish, and the checkpoints: people gather
        if (ringDistance(i, 0, n) <= 8) return 3;
        for (std::size_t c : checkpoints)
            if (ringDistance(i, c, n) <= 2) return 1;
        return 0;
    };

    std::vector<Part> parts;
    auto merge = [&] {
        if (parts.empty()) return;
        auto& group = w.create("Scenery", &parent);
        for (const Part& p : parts) {
            auto& o = w.create("part", &group);
            o.setLocalPosition(p.at);
            o.setLocalRotation(engine::fromEuler({0, p.yaw, 0}));
            o.setLocalScale(p.scale);
            o.add<engine::MeshShape>().mesh = p.mesh;
            o.add<engine::MeshRenderer>().materials = {material};
        }
        // Added once the children exist with their meshes and materials.
        group.add<util::CombineMesh>();
        parts.clear();
    };
    for (std::size_t i = 0; i < n; ++i) {
        // Runs before waypoint i adds its parts, so the first group holds waypoints 0 to 39 and
        // the next starts at 40.
        if (i && i % kStretch == 0) merge();
        const Vec3 t = heading(centre, i);
        const Vec3 out{t.z, 0, -t.x};   // to the right of travel
        // Wraps at the end, so the last fence section closes the ring.
        const std::size_t j = (i + kFenceEvery) % n;
        for (int side = 0; side < 2; ++side) {
            const std::vector<Vec3>& edge = side ? right : left;
            const float s = side ? 1.f : -1.f;
            if (i % kFenceEvery == 0) {
                const Vec3 d = edge[j] - edge[i];
                const float len = std::hypot(d.x, d.z);
                // Stretches the section along its length to reach the next post: 11 units over a
                // 10-unit mesh gives 1.1, as on the outside of a bend. Coinciding ends keep scale
                // 1.
                parts.push_back({fence, {edge[i].x, 0, edge[i].z}, yawOf(d), {1, 1, len > 0 ? len / section : 1}});
            }
            // Spectators behind the fence where the race is decided, flags along the start straight.
            for (int k = 0; k < busy(i); ++k) {
                const Vec3 p = edge[i] + out * (s * rng.range(0.8f, 3.2f)) + t * rng.range(-2.f, 2.f);
                const float face = yawOf(out * -s) + rng.range(-25.f, 25.f);
                parts.push_back({people[std::size_t(rng.range(0, int(people.size())))], {p.x, 0, p.z}, face, {1, 1, 1}});
            }
            // The side shifts the colour by one, so flags facing each other differ: at waypoint 0
            // the left takes colour 0 and the right colour 1.
            if (busy(i) == 3 && i % 2 == 0)
                parts.push_back({flags[(i / 2 + std::size_t(side)) % flags.size()], {edge[i].x, 0, edge[i].z} , yawOf(t), {1, 1, 1}});
            // Trees, houses and rocks beyond, with gaps so they do not look planted.
            if (i % 4 != std::size_t(side) * 2 || rng.range(0, 4) == 0) continue;
            const Vec3 p = centre[i] + out * (s * rng.range(half + 8, half + 48));
            const float pick = rng.range(0.f, 1.f);
            // One draw picks the kind: above 0.82 a house, above 0.74 a rock, above 0.37 a pine,
            // otherwise a tree, so about 18, 8, 37 and 37 in a hundred.
            const bool isHouse = pick > 0.82f;
            // A rejected spot is dropped without another try. Houses need more room than the rest.
            if (!clear(p, isHouse ? 9.f : 5.f)) continue;
            const auto& kind = isHouse ? house : pick > 0.74f ? rock : pick > 0.37f ? pine : tree;
            const float size = rng.range(0.8f, 1.5f);
            // Houses are turned towards the road; the others get a random yaw.
            parts.push_back({kind, {p.x, 0, p.z}, isHouse ? yawOf(out * -s) : rng.range(0.f, 360.f), {size, size, size}});
        }
    }
    // The loop merges only on reaching a new stretch, so the last one is still pending here.
    merge();
}

} // namespace scenes
