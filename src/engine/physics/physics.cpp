#include "engine/physics/physics.hpp"

#include "engine/physics/overlap.hpp"

#include "engine/world/object.hpp"
#include "engine/world/world.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace engine {

void Collider::awake() { world().physics().add(*this); }
void Collider::onDestroy() { world().physics().remove(*this); }
void TriggerVolume::awake() { world().physics().add(*this); }
void TriggerVolume::onDestroy() { world().physics().remove(*this); }

void PhysicsSystem::add(Collider& c) { colliders_.push_back(&c); }
void PhysicsSystem::add(TriggerVolume& t) { volumes_.push_back(&t); }

template <class T> static void eraseOne(std::vector<T*>& v, T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) { *it = v.back(); v.pop_back(); }
}

void PhysicsSystem::remove(Collider& c) {
    eraseOne(colliders_, &c);
    std::erase_if(previous_, [&](const Pair& p) { return p.c == &c; });
}

void PhysicsSystem::remove(TriggerVolume& t) {
    eraseOne(volumes_, &t);
    std::erase_if(previous_, [&](const Pair& p) { return p.t == &t; });
}

// By index: a receiver may add components to the object it is told about.
static void tell(World& world, Object& receiver, Object& other) {
    for (std::size_t i = 0; i < receiver.components().size(); ++i) {
        Behaviour* comp = receiver.components()[i].get();
        if (comp->isActiveAndEnabled()) world.guarded("trigger enter", [&] { comp->onTriggerEnter(other); });
    }
}

void Collider::passThrough(Vec3 position) {
    // Room for a fast step's few waypoints from the first use on, so a route that grows by one
    // place later in a ride costs no allocation then.
    if (route_.capacity() == 0) route_.reserve(8);
    if (route_.size() < kRouteCap) route_.push_back(position);
    else route_.back() = position;
}

bool PhysicsSystem::wasOverlapping(const Pair& p) const {
    return std::binary_search(previous_.begin(), previous_.end(), p);
}

// The pairs the collider overlaps at the end of the step go to current_; those it entered
// during the step, from outside, go to entered_, once per entry. Along a route, a stretch that
// starts outside and touches the volume is an entry, so a volume passed clean through between
// two steps still counts, as does each of several passes.
void PhysicsSystem::findOverlaps(Collider& c) {
    const Object& co = c.object();
    const bool shifted = c.offset.x != 0 || c.offset.y != 0 || c.offset.z != 0;
    const Vec3 shift = shifted ? rotate(co.rotation(), c.offset) : Vec3{};
    route_.clear();
    for (Vec3 p : c.route_) route_.push_back(p + shift);
    const Vec3 end = co.position() + shift;
    route_.push_back(end);
    Vec3 lo = end, hi = end;
    for (Vec3 p : route_) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const float m = c.radius;
    for (const Placed& pl : placed_) {
        if (hi.x < pl.lo.x - m || lo.x > pl.hi.x + m || hi.z < pl.lo.z - m || lo.z > pl.hi.z + m ||
            hi.y < pl.lo.y - m || lo.y > pl.hi.y + m || pl.owner == &co)
            continue;
        const VolumeShape shape{pl.sphere ? Vec3{pl.extents.x + m, 0, 0} : pl.extents + Vec3{m, m, m}, pl.sphere};
        auto local = [&](Vec3 p) { return rotate(pl.toLocal, p - pl.centre); };
        const Pair pair{co.id(), pl.owner->id(), c.sequence(), pl.t->sequence(), &c, pl.t};
        const bool endsInside = pointInside(shape, local(end));
        if (endsInside) current_.push_back(pair);
        if (route_.size() == 1) {
            if (endsInside && !wasOverlapping(pair)) entered_.push_back(pair);
            continue;
        }
        Vec3 a = local(route_[0]);
        bool inside = wasOverlapping(pair);   // at the start of the way
        for (std::size_t k = 1; k < route_.size(); ++k) {
            const Vec3 b = local(route_[k]);
            if (!inside && segmentTouches(shape, a, b)) entered_.push_back(pair);
            inside = pointInside(shape, b);
            a = b;
        }
    }
}

void PhysicsSystem::step(World& world) {
    placed_.clear();
    for (TriggerVolume* t : volumes_) {
        if (!t->isActiveAndEnabled()) continue;
        const Object& o = t->object();
        Placed pl{t, &o, o.position(), inverse(o.rotation()), {}, t->shape == TriggerVolume::Shape::Sphere, {}, {}};
        if (pl.sphere) {
            pl.extents = {t->radius, t->radius, t->radius};
        } else {
            Vec3 s = o.lossyScale();
            pl.extents = {t->halfExtents.x * std::fabs(s.x), t->halfExtents.y * std::fabs(s.y), t->halfExtents.z * std::fabs(s.z)};
        }
        float reach = length(pl.extents);   // covers any turn of the box
        pl.lo = pl.centre - Vec3{reach, reach, reach};
        pl.hi = pl.centre + Vec3{reach, reach, reach};
        placed_.push_back(pl);
    }
    // Room for one overlap a collider before any growth, so a steady step allocates nothing.
    const std::size_t room = colliders_.size() + placed_.size();
    for (auto* v : {&current_, &previous_, &entered_})
        if (v->capacity() < room) v->reserve(room * 2);
    current_.clear();
    entered_.clear();
    for (Collider* c : colliders_) {
        if (c->isActiveAndEnabled()) findOverlaps(*c);
        c->route_.clear();   // a disabled collider's way is not kept for later
    }
    std::sort(current_.begin(), current_.end());
    std::sort(entered_.begin(), entered_.end());
    previous_.swap(current_);

    // Delivered after the step, so a receiver that moves or destroys riders changes nothing
    // inside this step's overlap test.
    for (const Pair& p : entered_) {
        Object& a = p.c->object();
        Object& b = p.t->object();
        tell(world, a, b);
        tell(world, b, a);
    }
}

} // namespace engine
