#pragma once
// Trigger volumes and the small colliders riders carry. Each fixed step finds the overlapping
// (collider, volume) pairs, diffs them against the last step's sorted set and raises
// onTriggerEnter once per new overlap, on both objects. A collider carried by a mover is swept
// along the route the mover reports, so a fast rider that passes a thin volume between two
// steps still enters it (and, ending beyond it, has left it again), once for each pass. A grid
// over the volumes (volume_grid.hpp) finds the few near each collider. Buffers are reused: a
// step allocates nothing once warm.
#include "engine/math/vec.hpp"
#include "engine/physics/route.hpp"
#include "engine/physics/volume_grid.hpp"
#include "engine/world/behaviour.hpp"
#include "engine/world/object.hpp"

#include <cstdint>
#include <tuple>
#include <vector>

namespace engine {

class Collider : public Cloneable<Collider> {
public:
    float radius = 0.5f;
    Vec3 offset;
    std::string_view typeName() const override { return "Collider"; }
    bool wantsUpdate() const override { return false; }
    void awake() override;
    void onDestroy() override;

    // A mover names each place its object goes through on the way (world positions of the
    // object) before it moves the object on; the next step sweeps from the first of them through
    // the rest to where the object then stands. A collider nobody reports for is tested where it
    // stands: a position set outright is a jump, never swept.
    void passThrough(Vec3 position);
    void jumped() { route_.clear(); }   // forget the way so far: the object was placed anew

    // Bounded: past this many places the route keeps its first ones and its newest.
    static constexpr std::size_t kRouteCap = Route::kCap;

private:
    friend class PhysicsSystem;
    Route route_;
};

class TriggerVolume : public Cloneable<TriggerVolume> {
public:
    enum class Shape { Sphere, Box };
    Shape shape = Shape::Box;
    Vec3 halfExtents{1, 1, 1};   // box, in the volume's own axes (scale applied)
    float radius = 1;            // sphere
    std::string_view typeName() const override { return "TriggerVolume"; }
    bool wantsUpdate() const override { return false; }
    void awake() override;
    void onDestroy() override;
};

class PhysicsSystem {
public:
    void add(Collider& c);
    void remove(Collider& c);
    void add(TriggerVolume& t);
    void remove(TriggerVolume& t);
    void step(World& world);
    std::size_t overlapCount() const { return previous_.size(); }

private:
    // Ordered by the objects' ids (then by the components' order, for several on one object),
    // so enter events come in the same order on every run.
    struct Pair {
        ObjectId colliderObject, volumeObject;
        std::uint32_t colliderSeq, volumeSeq;
        Collider* c; TriggerVolume* t;
        auto key() const { return std::tie(colliderObject, volumeObject, colliderSeq, volumeSeq); }
        bool operator<(const Pair& o) const { return key() < o.key(); }
        bool operator==(const Pair& o) const { return key() == o.key(); }
    };
    // A volume's placement for this step, worked out once rather than per collider.
    struct Placed {
        TriggerVolume* t;
        const Object* owner;
        Vec3 centre;
        Quat toLocal;
        Vec3 extents;    // box half extents with scale, or the sphere radius in x
        bool sphere;
        Vec3 lo, hi;     // world bounds, for a quick reject
    };
    void findOverlaps(Collider& c);
    bool wasOverlapping(const Pair& p) const;

    std::vector<Collider*> colliders_;
    std::vector<TriggerVolume*> volumes_;
    std::vector<Placed> placed_;
    std::vector<VolumeGrid::Box> bounds_;   // placed_'s, on the ground plane
    VolumeGrid grid_;
    std::vector<Pair> previous_, current_, entered_;
};

} // namespace engine
