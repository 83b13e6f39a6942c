/*
 * Builds the head-to-head race scene and registers it with the rider template it needs. The scene
 * builder lays out the course first, because the checkpoints, the start line, the scenery and the
 * waiting camera are all placed from its centre line. It then builds the screen, fits the minimap
 * to the lanes, and passes riders' container, templates, lanes, colours and panels to pkInit,
 * which is the single point where the scene's pieces meet. No riders are created here; they come
 * from the template.
 */
#include "scenes/pk_race_scene.hpp"

#include "engine/anim/animator.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "pk/pk_bike_man_ctrl.hpp"
#include "pk/pk_init.hpp"
#include "scenes/course.hpp"
#include "scenes/minimap_panel.hpp"
#include "scenes/pk_course_scenery.hpp"
#include "scenes/pk_race_screen.hpp"
#include "scenes/model_kinds.hpp"
#include "scenes/screen_kit.hpp"
#include "scenes/track_shapes.hpp"

#include <algorithm>
#include <cmath>

namespace scenes {

using engine::Color;
using engine::Vec3;

namespace {

constexpr const char* kRiderTemplate = "Prefabs/PK/Player";

// One lap of a bean-shaped course, 5 units between waypoints. Riders start at the second
// waypoint of their lane, just past the line, and finish on entering the line again. At 30 km/h
// (13.5 units a second) a rider covers 405 units in 30 s: the first checkpoint lies beyond that.
constexpr TrackSpec kCourse{TrackShape::Bean, 0.55f, 2, 4, 1200};
// Kept in rising order, since their position in the list gives the number in the object's name.
constexpr float kCheckpoints[] = {450, 600, 750, 900, 1050};   // along the centre line from the start
constexpr std::uint32_t kCoats[] = {0xe63b2e, 0x2f7de1, 0xf2b705, 0x38b255, 0x9b4dca};

// Fills the rider template. Movement, collision and the controller sit on the root, while the
// model, name tag and camera are children that follow it.
void buildRider(engine::World& w, engine::Object& root) {
    root.add<engine::PathFollower>().speed = 0;   // riders stand until the race gives them speeds
    root.add<engine::Animator>().setFloat("Speed", 0);
    root.add<engine::Collider>().radius = 0.5f;
    root.add<engine::MinimapMarker>().on = false;
    auto& ctl = root.add<pk::pkBikeManCtrl>();
    auto& character = w.create("Character", &root);
    auto& mesh = w.create("Cyclist_Mesh", &character);
    auto& body = w.create("Cyclist_body", &mesh);
    auto& model = body.add<engine::ModelView>();
    model.kind = kindOf(Model::BikeRider);
    model.yawOffset = 180;   // the rider is turned about every frame
    auto& tag = w.create("NickName", &root);
    tag.setLocalPosition({0, 2.4f, 0});
    auto& name = w.create("name", &tag);
    auto& l = name.add<engine::Label>();
    l.fontSize = 30;
    name.add<engine::WorldLabel>();
    ctl.nickName = &l;
    auto& cam = w.create("Camera", &root);
    // With the root turned about, its +z points against the travel, so this spot is behind and
    // above the rider and the yaw of 180 looks ahead.
    cam.setLocalPosition({-0.05f, 2.18f, 4.77f});
    cam.setLocalRotation(engine::fromEuler({0, 180, 0}));
    cam.add<engine::Camera>().fieldOfView = 60;
    // Off at first, so that copies of the template do not compete with the waiting view's camera.
    cam.setActive(false);
}

// Puts a trigger and a visible marker across the road at waypoint `i`, which is wrapped to the
// length of the line.
engine::Object& lineAcross(engine::World& w, const std::string& name, const std::vector<Vec3>& centre, std::size_t i,
                           float width, Model look) {
    auto& o = w.create(name);
    // The name decides both the tag and the colour below: anything other than "beginPoint" becomes
    // a checkpoint.
    o.tag = name == "beginPoint" ? "beginPoint" : "RankCheckPoint";
    o.setLocalPosition(centre[i % centre.size()]);
    o.setLocalRotation(engine::lookRotation(heading(centre, i % centre.size())));
    // Half sizes in the object's own axes, turned to the heading: one unit past the road's edge on
    // either side and one unit thick along the travel.
    o.add<engine::TriggerVolume>().halfExtents = {width / 2 + 1, 4, 0.5f};
    auto& m = o.add<engine::ModelView>();
    m.kind = kindOf(look);
    m.color = Color::rgb(o.tag == "beginPoint" ? 0xffffff : 0xffb040);
    return o;
}

void buildPkRace(engine::World& w) {
    auto& course = w.create("Course");
    auto& look = course.add<engine::SceneLook>();
    look.skyTop = Color::rgb(0x3f7ad0);
    look.skyHorizon = Color::rgb(0xf2dcc0);
    look.ground = Color::rgb(0x6f9a48);

    const Course road = buildCourse(w, look, kCourse, "CourseCentre", {Color::rgb(0x44444c), Color::rgb(0xff5a3c)});
    const std::vector<Vec3>& centre = road.centre;
    const std::vector<engine::Path*> lanes(road.lanes.begin(), road.lanes.end());
    // Measured from the built line, so the checkpoints keep their distances even if the spacing is
    // not exactly 5.
    const float spacing = loopLength(centre) / float(kCourseSamples);
    std::vector<std::size_t> checkpoints;
    for (std::size_t i = 0; i < std::size(kCheckpoints); ++i) {
        // Distance to the nearest waypoint: at a spacing of 5, 450 becomes waypoint 90 and 1050
        // becomes 210. The scenery uses the same indices to gather spectators there.
        checkpoints.push_back(std::size_t(std::lround(kCheckpoints[i] / spacing)));
        lineAcross(w, "RankCheckPoint" + std::to_string(i + 1), centre, checkpoints.back(), kRoadWidth, Model::Flag);
    }
    lineAcross(w, "beginPoint", centre, 0, kRoadWidth, Model::Gate);
    placePkCourseScenery(w, course, centre, kRoadWidth, checkpoints);

    // The waiting view, over the start until the race begins.
    auto& overview = w.create("BeginCamera");
    Vec3 behind = pointBehindStart(centre, 30);
    overview.setLocalPosition(behind + Vec3{0, 12, 0});
    // Needs the position set above. It aims at the fifth waypoint, about 20 units past the line,
    // from 30 units behind it and 12 up.
    overview.setLocalRotation(engine::lookRotation(centre[4] - overview.localPosition()));
    overview.add<engine::Camera>().fieldOfView = 55;
    overview.tag = "MainCamera";

    auto& riders = w.create("PlayerBox");
    PkRaceScreen screen = buildPkRaceScreen(w);
    // The road's width as margin keeps the lanes off the map's border.
    fitMinimap(*screen.map, lanes, kRoadWidth);

    auto& manager = w.create("GameManager");
    auto& init = manager.add<pk::pkInit>();
    init.beginCamera = &overview;
    init.PlayerBox = &riders;
    init.PlayerRankBox = screen.PlayerRankBox;
    // Relies on addPkRaceScene having registered this path before the scene is built.
    init.PlayerTemplate = w.loadTemplate(kRiderTemplate);
    init.PlayerRankTemplate = screen.rankTemplate;
    // The same lanes the minimap was fitted to, so the riders' paths lie within the map.
    init.Paths = lanes;
    for (std::uint32_t c : kCoats) init.Coats.push_back(Color::rgb(c));
    init.cutDown = screen.cutDown;
    init.endRankBox = screen.endRankBox;
    init.endRankPanel = screen.endRankPanel;
    init.endRankItem = screen.endRankTemplate;
    init.UIElements = screen.UIElements;
    addLogout(w);
}

} // namespace

// Registers the templates ahead of the scene, whose builder loads the rider's by path; the scene
// itself is built only when it is opened by name.
void addPkRaceScene(engine::World& w) {
    w.addTemplate(kRiderTemplate, [](engine::World& world, engine::Object& root) { buildRider(world, root); });
    addPkScreenTemplates(w);
    w.scenes().add("bikePkRoom", buildPkRace);
}

} // namespace scenes
