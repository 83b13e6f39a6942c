#pragma once
// Waypoint paths and the follower that moves an object along one at a speed in path units per
// second, facing along the path. Closed paths loop; open paths stop at their last waypoint.
#include "engine/math/vec.hpp"
#include "engine/world/behaviour.hpp"
#include "engine/world/component_cache.hpp"

#include <vector>

namespace engine {

class Collider;

// A path lives on its own object; waypoints are in world space.
class Path : public Cloneable<Path> {
public:
    std::vector<Vec3> points;
    bool closed = true;
    std::string_view typeName() const override { return "Path"; }
    bool wantsUpdate() const override { return false; }

    void rebuild();                                    // after editing points
    float length() const { return total_; }
    std::size_t segmentCount() const;
    float distanceOf(std::size_t waypoint) const;      // arc length from waypoint 0

private:
    friend class PathFollower;
    std::vector<float> cumulative_;  // arc length at each waypoint
    std::vector<Quat> facing_;       // rotation along each segment
    float total_ = 0;
};

class PathFollower : public Cloneable<PathFollower> {
public:
    Path* path = nullptr;
    float speed = 0;            // path units per second; negative moves backwards
    int startPoint = 0;
    bool faceAlongPath = true;
    bool autoStart = true;      // starts following on its first frame when it has a path
    std::string_view typeName() const override { return "PathFollower"; }
    UpdateOrder updateOrder() const override { return UpdateOrder::Early; }

    // Places the object at the start waypoint and starts moving.
    void startFollow();
    void stop() { moving_ = false; }
    bool moving() const { return moving_; }
    int currentPoint() const { return int(currentPoint_); }  // last waypoint passed
    float distance() const { return s_; }                   // along the path from waypoint 0
    long laps() const { return laps_; }                     // whole loops on a closed path
    void setDistance(float s);                             // non-finite distances are ignored

    void start() override { if (autoStart && path && !moving_) startFollow(); }
    void update(float dt) override;
    void remap(const CloneMap& map) override;

private:
    void place();
    void setPlace(Vec3 p);
    void reportWay(Collider& c, float step) const;
    void wrap(float total);
    ComponentCache<Collider> collider_;
    std::size_t segmentHint_ = 0;   // followers move forward, so the last segment is a good guess
    bool moving_ = false;
    float s_ = 0;
    std::size_t currentPoint_ = 0;
    long laps_ = 0;
    Vec3 placedAt_;        // where place() last put the object
    bool placed_ = false;
};

} // namespace engine
