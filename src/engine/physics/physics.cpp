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
        if (comp->isRunning()) world.guarded("trigger enter", [&] { comp->onTriggerEnter(other); });
    }
}

void Collider::passThrough(Vec3 position) {
    route_.push(position);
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
    // The way: the places the mover reported, then where the object stands now.
    const std::size_t places = c.route_.size() + 1;
    const Vec3 end = co.position() + shift;
    auto way = [&](std::size_t k) { return k + 1 < places ? c.route_[k] + shift : end; };
    Vec3 lo = end, hi = end;
    for (std::size_t k = 0; k + 1 < places; ++k) {
        const Vec3 p = c.route_[k] + shift;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const float m = c.radius;
    grid_.query({lo.x - m, lo.z - m, hi.x + m, hi.z + m}, [&](std::size_t index) {
        const Placed& pl = placed_[index];
        if (hi.x < pl.lo.x - m || lo.x > pl.hi.x + m || hi.z < pl.lo.z - m || lo.z > pl.hi.z + m ||
            hi.y < pl.lo.y - m || lo.y > pl.hi.y + m || pl.owner == &co)
            return;
        const VolumeShape shape{pl.sphere ? Vec3{pl.extents.x + m, 0, 0} : pl.extents + Vec3{m, m, m}, pl.sphere};
        auto local = [&](Vec3 p) { return rotate(pl.toLocal, p - pl.centre); };
        const Pair pair{co.id(), pl.owner->id(), c.sequence(), pl.t->sequence(), &c, pl.t};
        const bool endsInside = pointInside(shape, local(end));
        if (endsInside) current_.push_back(pair);
        if (places == 1) {
            if (endsInside && !wasOverlapping(pair)) entered_.push_back(pair);
            return;
        }
        Vec3 a = local(way(0));
        bool inside = wasOverlapping(pair);   // at the start of the way
        for (std::size_t k = 1; k < places; ++k) {
            const Vec3 b = local(way(k));
            if (!inside && segmentTouches(shape, a, b)) entered_.push_back(pair);
            inside = pointInside(shape, b);
            a = b;
        }
    });
}

void PhysicsSystem::step(World& world) {
    placed_.clear();
    for (TriggerVolume* t : volumes_) {
        if (!t->isRunning()) continue;
        const Object& o = t->object();
        Placed pl{t, &o, o.position(), inverse(o.rotation()), {}, t->shape == TriggerVolume::Shape::Sphere, {}, {}};
        if (pl.sphere) {
            pl.extents = {t->radius, t->radius, t->radius};
        } else {
            Vec3 s = o.worldScale();
            pl.extents = {t->halfExtents.x * std::fabs(s.x), t->halfExtents.y * std::fabs(s.y), t->halfExtents.z * std::fabs(s.z)};
        }
        // World bounds of the turned box: each world axis gets the extents it sees of the
        // box's three axes (a sphere's are its radius whichever way it turns).
        Vec3 reach = pl.extents;
        if (!pl.sphere) {
            const Quat q = o.rotation();
            const Vec3 ax = rotate(q, {pl.extents.x, 0, 0}), ay = rotate(q, {0, pl.extents.y, 0}), az = rotate(q, {0, 0, pl.extents.z});
            reach = {std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x), std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                     std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
            // A hair wider than exact: rounding in the rotation must not reject a touch.
            reach = reach * 1.0001f + Vec3{1e-4f, 1e-4f, 1e-4f};
        }
        pl.lo = pl.centre - reach;
        pl.hi = pl.centre + reach;
        placed_.push_back(pl);
    }
    bounds_.clear();
    for (const Placed& pl : placed_) bounds_.push_back({pl.lo.x, pl.lo.z, pl.hi.x, pl.hi.z});
    grid_.build(bounds_);
    // Room for one overlap a collider before any growth, so a steady step allocates nothing.
    const std::size_t room = colliders_.size() + placed_.size();
    for (auto* v : {&current_, &previous_, &entered_})
        if (v->capacity() < room) v->reserve(room * 2);
    current_.clear();
    entered_.clear();
    for (Collider* c : colliders_) {
        if (c->isRunning()) findOverlaps(*c);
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
