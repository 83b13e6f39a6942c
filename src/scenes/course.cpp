/*
 * Samples a track shape once and builds both road and lanes from those points, the lanes shifted
 * sideways, so they follow the same curve; the farthest point sizes the ground.
 */
#include "scenes/course.hpp"

#include "engine/path/path_follower.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"

#include <algorithm>
#include <cmath>

namespace scenes {

Course buildCourse(engine::World& w, engine::SceneLook& scene, const TrackSpec& spec, const std::string& roadName,
                   const RoadLook& look, const std::function<void(int lane, engine::Path&)>& laneMade) {
    engine::Object& parent = scene.object();
    Course c;
    c.centre = centreLine(spec, kCourseSamples);
    for (auto& p : c.centre) c.radius = std::max(c.radius, std::hypot(p.x, p.z));
    // Grows with the course: a radius of 100 gives 500.
    scene.groundSize = c.radius * 3 + 200;

    auto& road = w.create(roadName, &parent);
    auto& centrePath = road.add<engine::Path>();
    centrePath.points = c.centre;
    centrePath.rebuild();
    auto& view = road.add<engine::TrackView>();
    view.width = kRoadWidth;
    view.water = look.water;
    view.surface = look.surface;
    view.edge = look.edge;

    for (int k = 0; k < kLanes; ++k) {
        auto& lane = w.create("Path" + std::to_string(k), &parent);
        auto& path = lane.add<engine::Path>();
        // Integer division makes lane 2 the middle, so offsets run -3.6, -1.8, 0, 1.8, 3.6, within
        // the road's half width of 6.
        path.points = laneLine(c.centre, (float(k) - float(kLanes / 2)) * kLaneGap);
        path.rebuild();
        c.lanes[std::size_t(k)] = &path;
        // The callback gets a filled, rebuilt path; lanes of higher index do not exist yet.
        if (laneMade) laneMade(k, path);
    }
    return c;
}

} // namespace scenes
