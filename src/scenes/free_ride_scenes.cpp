#include "scenes/free_ride_scenes.hpp"

#include "engine/mesh/mesh_components.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/free_motion_move_player.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "scenes/free_ride_routes.hpp"
#include "scenes/free_ride_screen.hpp"
#include "scenes/free_ride_templates.hpp"
#include "scenes/minimap_panel.hpp"
#include "scenes/model_kinds.hpp"
#include "scenes/scenery_models.hpp"
#include "scenes/screen_kit.hpp"
#include "util/combine_mesh.hpp"

#include <cmath>
#include <iterator>
#include <memory>

namespace scenes {

using engine::Color;
using engine::Vec3;


namespace {

struct Scenery { Model kind; std::uint32_t color; float weight; };

struct FreeRideWorld {
    const char* name;
    bool water;
    std::uint32_t skyTop, skyHorizon, ground, surface, edge;
    RouteSpec routes[4];
    Scenery scenery[3];
    float sceneryEvery;   // route units between two pieces of scenery on a side
};

// Each route is about 15 km long: more than 20 minutes at 25 km/h before it loops.
constexpr int kWaypoints = 600;
constexpr FreeRideWorld kWorlds[] = {
    {"bikeRoom", false, 0x3f86d6, 0xd6ecff, 0x6aa84f, 0x44444a, 0xf4f4f4,
     {{20, 2300, 2500, 9, 220, 11, 1.2f}, {110, 2500, 2250, 7, 260, 9, 1.0f},
      {200, 2400, 2400, 11, 180, 13, 1.4f}, {290, 2200, 2600, 8, 240, 10, 1.1f}},
     {{Model::Tree, 0x3f7f3a, 0.6f}, {Model::House, 0xc8734a, 0.15f}, {Model::Rock, 0x8a8a80, 0.25f}}, 45},
    {"boatRoom", true, 0x3b7fd0, 0xd8ecff, 0x1f5f8f, 0x2a78b0, 0xff6a3a,
     {{35, 2350, 2450, 6, 200, 0, 0}, {125, 2450, 2300, 8, 240, 0, 0},
      {215, 2300, 2400, 5, 260, 0, 0}, {305, 2400, 2350, 7, 220, 0, 0}},
     {{Model::Buoy, 0xff7a30, 0.55f}, {Model::Flag, 0xf2f2f2, 0.2f}, {Model::Tower, 0xd8d2c0, 0.25f}}, 60},
};

constexpr float kRouteWidth = 9;

Vec3 headingAt(const std::vector<Vec3>& pts, std::size_t i) {
    Vec3 d = pts[(i + 1) % pts.size()] - pts[i];
    d.y = 0;
    return engine::normalize(d);
}

// Scenery on both sides of a route, the same on every visit. It is static, so its parts are
// merged: one group per stretch of route, each drawing in a call per kind, and the renderer
// skips the stretches out of view (one mesh for a whole 15 km route would cost software GL
// every vertex of it on every frame).
constexpr float kStretch = 600;   // route units per merged group

void placeScenery(engine::World& w, engine::Object& parent, const FreeRideWorld& s, const std::vector<Vec3>& route, std::uint64_t seed) {
    engine::Rng rng(seed);
    std::vector<std::shared_ptr<engine::Mesh>> meshes;
    std::vector<std::shared_ptr<engine::Material>> materials;
    for (const Scenery& k : s.scenery) {
        meshes.push_back(std::make_shared<engine::Mesh>(buildScenery(k.kind, Color::rgb(k.color), Color::rgb(0x202020))));
        materials.push_back(std::make_shared<engine::Material>(engine::Material{"scenery", Color::rgb(0xffffff), nullptr}));
    }
    struct Spot { Vec3 p; float yaw, scale; std::size_t kind; };
    std::vector<Spot> stretch;
    // A stretch's parts go in kind by kind, so that each kind is one run of sub-meshes.
    auto merge = [&] {
        if (stretch.empty()) return;
        auto& group = w.create("Scenery", &parent);
        for (std::size_t kind = 0; kind < meshes.size(); ++kind)
            for (const Spot& spot : stretch) {
                if (spot.kind != kind) continue;
                auto& o = w.create("part", &group);
                o.setLocalPosition(spot.p);
                o.setLocalRotation(engine::fromEuler({0, spot.yaw, 0}));
                o.setLocalScale({spot.scale, spot.scale, spot.scale});
                o.add<engine::MeshShape>().mesh = meshes[kind];
                o.add<engine::MeshRenderer>().materials = {materials[kind]};
            }
        group.add<util::CombineMesh>();
        stretch.clear();
    };
    float along = 0, inStretch = 0;
    for (std::size_t i = 1; i < route.size(); ++i) {
        const float step = engine::length(route[i] - route[i - 1]);
        along += step;
        inStretch += step;
        if (inStretch >= kStretch) {
            merge();
            inStretch = 0;
        }
        if (along < s.sceneryEvery) continue;
        along = 0;
        Vec3 t = headingAt(route, i);
        Vec3 right{t.z, 0, -t.x};
        for (float side : {1.f, -1.f}) {
            if (rng.range(0, 3) == 0) continue;   // gaps, so it does not look planted
            float pick = rng.range(0.f, 1.f);
            std::size_t kind = 0;
            for (std::size_t k = 0; k < std::size(s.scenery); ++k) {
                if (pick <= s.scenery[k].weight) { kind = k; break; }
                pick -= s.scenery[k].weight;
            }
            Vec3 p = route[i] + right * (side * rng.range(kRouteWidth / 2 + 4, kRouteWidth / 2 + 30));
            p.y = 0;
            const float yaw = rng.range(0.f, 360.f);
            stretch.push_back({p, yaw, rng.range(0.8f, 1.6f), kind});
        }
    }
    merge();
}

void buildFreeRide(engine::World& w, const FreeRideWorld& s) {
    auto& world = w.create("World");
    auto& look = world.add<engine::SceneLook>();
    look.skyTop = Color::rgb(s.skyTop);
    look.skyHorizon = Color::rgb(s.skyHorizon);
    look.ground = Color::rgb(s.ground);
    look.waterGround = s.water;
    look.groundSize = 4000;

    std::vector<engine::Path*> paths;
    for (int k = 0; k < 4; ++k) {
        auto& road = w.create("Route" + std::to_string(k), &world);
        auto& path = road.add<engine::Path>();
        path.points = routeLine(s.routes[k], kWaypoints);
        path.rebuild();
        paths.push_back(&path);
        auto& view = road.add<engine::TrackView>();
        view.width = kRouteWidth;
        view.water = s.water;
        view.surface = Color::rgb(s.surface);
        view.edge = Color::rgb(s.edge);
        placeScenery(w, world, s, path.points, std::hash<std::string_view>{}(s.name) + std::uint64_t(k));
    }

    // The view while the room has not answered yet: over the start, where every route begins.
    auto& waiting = w.create("BeginCamera");
    waiting.setLocalPosition({-30, 22, -40});
    waiting.setLocalRotation(engine::lookRotation(Vec3{0, 0, 0} - waiting.localPosition()));
    waiting.add<engine::Camera>().fieldOfView = 55;
    waiting.tag = "MainCamera";

    auto& riders = w.create("realPlayerBox");
    auto& ambient = w.create("NPCBox");
    FreeRideScreen screen = buildFreeRideScreen(w, s.water);
    // The map holds the whole world and stays still: a rider sees everybody in the room and how
    // far round the loop each one is, and a still map is part of the screen's cached picture.
    // Centred on the user it would show the few riders nearby, and redraw every route each frame.
    fitMinimap(*screen.map, paths, kRouteWidth);

    auto& manager = w.create("GameManager");
    auto& init = manager.add<freeride::FreeMotionInit>();
    init.PlayerTemplates = freeRideRiderTemplates(w);
    init.Paths = paths;
    init.Coats = freeRideCoats();
    init.RankItem = freeRideRankItem(w);
    init.RankContent = screen.rankContent;
    init.RankPanelParent = screen.rankPanel;
    init.realPlayerBox = &riders;
    init.NPCBox = &ambient;
    init.waitingCamera = &waiting;
    manager.add<freeride::FreeMotionMovePlayer>();
    auto& bm = manager.add<freeride::BroadMessage>();
    bm.NetRealPlayerBox = &riders;
    bm.RankPanelBox = screen.rankContent;
    addLogout(w);
}

} // namespace

void addFreeRideScenes(engine::World& w) {
    addFreeRideTemplates(w);
    for (const FreeRideWorld& s : kWorlds) w.scenes().add(s.name, [&s](engine::World& world) { buildFreeRide(world, s); });
}

} // namespace scenes
