/*
 * Registers the track-race scenes from one table, each with a builder that turns its row into a
 * world. The builder makes the course first, because the finish line, scenery, cameras and minimap
 * are all placed from its centre line or radius. The race screen and its icons follow, and the
 * game manager comes last, since its two components are handed the objects made before it. A row's
 * name does more than label it: it selects the scene facts that decide land or water, and it seeds
 * the scenery.
 */
#include "scenes/track_scenes.hpp"

#include "engine/mesh/mesh_components.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/physics/physics.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "race/main_canvas.hpp"
#include "race/move_player.hpp"
#include "race/race_init.hpp"
#include "scenes/course.hpp"
#include "scenes/model_kinds.hpp"
#include "scenes/race_screen.hpp"
#include "scenes/rider_templates.hpp"
#include "scenes/scenery_models.hpp"
#include "scenes/screen_kit.hpp"
#include "scenes/track_shapes.hpp"
#include "session/scene_facts.hpp"
#include "util/combine_mesh.hpp"

#include <algorithm>
#include <cmath>

namespace scenes {

using engine::Color;
using engine::Vec3;

namespace {

// One row of the table. Colours are 0xRRGGBB. sceneryCount is an upper limit, as placement can run
// out of attempts before reaching it.
struct TrackScene {
    const char* name;
    TrackSpec track;
    std::uint32_t skyTop, skyHorizon, ground, surface, edge;
    Model scenery, scenery2;
    int sceneryCount;
};

// Lap lengths make a race at path speed 9 last about four and a half minutes: the lap target
// is the number of crossings of the line, which lies just behind the start.
constexpr TrackScene kScenes[] = {
    {"bike1", {TrackShape::Oval, 0.42f, 0, 0, 620}, 0x3f86d6, 0xcfe8ff, 0x5c9e3f, 0x3a3a40, 0xf4f4f4, Model::Tree, Model::House, 70},
    {"bike2", {TrackShape::FigureEight, 0.55f, 0, 0, 620}, 0x5a7fc4, 0xf5d6b0, 0x8aa352, 0x4a4040, 0xffd24a, Model::Tree, Model::Rock, 70},
    {"bike3", {TrackShape::Oval, 0.55f, 4, 9, 620}, 0x2f6fb8, 0xdbeeff, 0x4e8a3a, 0x505055, 0xffffff, Model::Tree, Model::Rock, 90},
    {"bike4", {TrackShape::Bean, 0.6f, 2, 5, 1250}, 0x4a86c8, 0xffe6c2, 0x7a9a48, 0x38383e, 0xe8e8e8, Model::House, Model::Tree, 110},
    {"VRHome", {TrackShape::Trefoil, 0.8f, 3, 4, 1250}, 0x6aa0dc, 0xe8f3ff, 0x6fa650, 0x404048, 0xf0f0f0, Model::Tree, Model::Tower, 100},
    {"boat1", {TrackShape::Oval, 0.4f, 0, 0, 800}, 0x3b7fd0, 0xd8ecff, 0x1f5f8f, 0x2a78b0, 0xff6a3a, Model::Buoy, Model::Flag, 60},
    {"boat2", {TrackShape::Bean, 0.55f, 0, 0, 800}, 0x4c79c0, 0xfbe0c4, 0x1d5a80, 0x2f80b4, 0xffd84a, Model::Buoy, Model::Rock, 60},
    {"boat3", {TrackShape::FigureEight, 0.5f, 0, 0, 620}, 0x2a64b0, 0xcfe4ff, 0x174f78, 0x2574a8, 0xffffff, Model::Buoy, Model::Flag, 60},
    {"boat4", {TrackShape::Squircle, 0.6f, 0, 0, 620}, 0x5b8fd8, 0xeaf2ff, 0x1a5884, 0x2c7cb2, 0xff5050, Model::Buoy, Model::Tower, 60},
    {"VRBoatHome", {TrackShape::Oval, 0.5f, 0, 0, 1250}, 0x4f8ad4, 0xe0efff, 0x1c5a86, 0x2b79ae, 0xffb040, Model::Buoy, Model::House, 80},
};

// Water comes from the scene facts and not from the row, so a new row's name must have its facts
// there too.
bool isWater(const TrackScene& s) { return session::sceneFacts(s.name).boat; }

// Riders start at waypoint 0, ahead of the line, so their first crossing ends a full lap and not
// the start: on a centre line of 620 it comes about 617 units on.
constexpr float kStartBehindLine = 3;

// The scenery is static: its parts are merged into one mesh under "Scenery" when the scene
// starts, grouped by kind so that each kind draws in one call.
void placeScenery(engine::World& w, engine::Object& parent, const TrackScene& s, const std::vector<Vec3>& centre) {
    engine::Rng rng(std::hash<std::string_view>{}(s.name));   // the same scenery on every visit
    struct Spot { Vec3 p; float yaw, scale; bool second; };
    std::vector<Spot> spots;
    float half = 2.5f * kLaneGap + 4;
    // The cap of 20 attempts per piece ends the loop where the track leaves little room: a count
    // of 70 allows 1400 attempts. Every draw advances the same generator, so adding, removing or
    // reordering one changes all later spots.
    for (int attempt = 0; int(spots.size()) < s.sceneryCount && attempt < s.sceneryCount * 20; ++attempt) {
        std::size_t i = std::size_t(rng.range(0, int(centre.size())));
        Vec3 t = heading(centre, i);
        // The heading turned a quarter in the horizontal plane: travel along +Z gives right = +X.
        Vec3 right{t.z, 0, -t.x};
        float side = rng.range(0, 2) ? 1.f : -1.f;
        Vec3 p = centre[i] + right * (side * rng.range(half + 4, half + 40));
        // Keep clear of every part of the track (figure eights cross themselves).
        bool clear = std::all_of(centre.begin(), centre.end(), [&](Vec3 c) {
            Vec3 d = c - p;
            d.y = 0;
            // Looser than the half + 4 at which spots begin, so a spot is not refused for its own
            // waypoint but for another part of the track coming near. Height is left out, so a
            // hill does not count as distance.
            return engine::length(d) > half + 2;
        });
        if (!clear) continue;
        // Pieces stand at 0.6 of the height of the track beside them: next to a waypoint 5 up, at
        // 3.
        p.y = centre[i].y * 0.6f;
        Spot spot{p, rng.range(0.f, 360.f), 0, false};
        // The upper bound is exclusive, so one draw in three, on average, picks the second kind.
        spot.second = rng.range(0, 3) == 0;
        spot.scale = rng.range(0.8f, 1.6f);
        spots.push_back(spot);
    }

    auto& group = w.create("Scenery", &parent);
    const Color tint = Color::rgb(isWater(s) ? 0xff7a30 : 0x3f7f3a);
    for (bool second : {false, true}) {
        const Model kind = second ? s.scenery2 : s.scenery;
        // All pieces of a kind share this one mesh and material; only their position, turn and
        // scale differ.
        auto mesh = std::make_shared<engine::Mesh>(buildScenery(kind, tint, Color::rgb(0x202020)));
        auto material = std::make_shared<engine::Material>(engine::Material{second ? "scenery2" : "scenery", Color::rgb(0xffffff), nullptr});
        for (const Spot& spot : spots) {
            if (spot.second != second) continue;
            auto& o = w.create("part", &group);
            o.setLocalPosition(spot.p);
            o.setLocalRotation(engine::fromEuler({0, spot.yaw, 0}));
            o.setLocalScale({spot.scale, spot.scale, spot.scale});
            o.add<engine::MeshShape>().mesh = mesh;
            o.add<engine::MeshRenderer>().materials = {material};
        }
    }
    group.add<util::CombineMesh>();
}

void buildTrackScene(engine::World& w, const TrackScene& s) {
    auto& world = w.create("Track");
    auto& look = world.add<engine::SceneLook>();
    look.skyTop = Color::rgb(s.skyTop);
    look.skyHorizon = Color::rgb(s.skyHorizon);
    look.ground = Color::rgb(s.ground);
    look.waterGround = isWater(s);

    // A born point at the first waypoint of each lane.
    std::array<engine::Object*, kLanes> born{};
    // The callback fills born lane by lane while the course is built; Init receives a copy of the
    // array further down, so it must be complete by then.
    const Course course = buildCourse(w, look, s.track, "TrackCentre", {Color::rgb(s.surface), Color::rgb(s.edge), isWater(s)},
                                      [&](int k, engine::Path& path) {
                                          auto& bp = w.create("BornPoint" + std::to_string(k), &world);
                                          // Set in Track's space, whereas the finish line has no
                                          // parent. Track has to stay at the origin for the two to
                                          // agree.
                                          bp.setLocalPosition(path.points.front());
                                          born[std::size_t(k)] = &bp;
                                      });
    const std::vector<Vec3>& centre = course.centre;

    // The start/finish line, across all lanes just behind the start.
    auto& line = w.create("beginPoint");
    Vec3 dir = heading(centre, 0);
    line.setLocalPosition(pointBehindStart(centre, kStartBehindLine));
    line.setLocalRotation(engine::lookRotation(dir));
    auto& trig = line.add<engine::TriggerVolume>();
    // One unit thick along the track, which a rider at path speed 9 takes about 0.11 s to pass, so
    // frame steps do not jump over it. It reaches 1 past each road edge.
    trig.halfExtents = {kRoadWidth / 2 + 1, 4, 0.5f};
    line.add<engine::ModelView>().kind = kindOf(Model::Gate);

    placeScenery(w, world, s, centre);

    // Cameras: the overview before the start, the headset one unused.
    auto& overview = w.create("BeginCamera");
    // 28 behind the start is 25 behind the line, so the view from 14 up takes in the gate and the
    // grid. It aims at waypoint 6, which needs a course of at least seven waypoints.
    Vec3 behind = pointBehindStart(centre, 28);
    overview.setLocalPosition(behind + Vec3{0, 14, 0});
    Vec3 look0 = centre[6] - overview.localPosition();
    overview.setLocalRotation(engine::lookRotation(look0));
    overview.add<engine::Camera>().fieldOfView = 55;
    overview.tag = "MainCamera";
    auto& vr = w.create("VrCamera");
    vr.add<engine::Camera>();
    vr.setActive(false);

    auto& cheer = w.create("CheerMusic");
    bool boat = isWater(s);
    RaceScreen screen = buildRaceScreen(w, boat);
    auto& minimap = *screen.mapTexture->get<engine::MinimapView>();
    // The margin keeps the outer lanes inside the map: a course radius of 100 shows 120.
    minimap.worldRadius = course.radius * 1.1f + 10;

    // Icon container order: slot 0, the line, then slots 1 to 4 (the user's icon is lifted to
    // the top when the race starts).
    std::array<engine::Object*, 5> icons{};
    auto icon = [&](const std::string& name, const char* sprite) -> engine::Object& {
        auto& o = image(w, *screen.icons, name, {0.5f, 0.5f, 0, 0, 22, 22}, sprite).object();
        return o;
    };
    icons[0] = &icon("Icon0", "dot");
    icon("LineIcon", "flag");
    // The line's icon is left out of the array, so icons[k] belongs to slot k although Icon1 is
    // created third.
    for (int k = 1; k < 5; ++k) icons[std::size_t(k)] = &icon("Icon" + std::to_string(k), "dot");

    auto& manager = w.create("GameManager");
    auto& mp = manager.add<race::movePlayer>();
    mp.beginCamera = &overview;
    mp.Canvas = screen.canvas;
    mp.VrCamera = &vr;
    auto& init = manager.add<race::Init>();
    // Templates come in the order "Player 1" to "Player 5". The running set is supplied on every
    // track, whichever kind the scene itself is for.
    init.player = riderTemplates(w, boat ? RiderKind::Boat : RiderKind::Bike);
    init.runningPlayer = riderTemplates(w, RiderKind::Running);
    init.bornPoint = born;
    init.path = course.lanes;
    init.cheerMusic = &cheer;
    init.cutDownMusic = screen.countdown;
    init.minimapIcons = icons;
    addLogout(w);
}

} // namespace

void addTrackScenes(engine::World& w) {
    addRiderTemplates(w);
    // The builder runs later, when its scene is loaded, and keeps only a reference to its row.
    // That holds because kScenes has static storage; rows in a local table would be gone by then.
    for (const TrackScene& s : kScenes) w.scenes().add(s.name, [&s](engine::World& world) { buildTrackScene(world, s); });
}

} // namespace scenes
