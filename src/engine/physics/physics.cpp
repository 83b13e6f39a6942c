#include "engine/physics/physics.hpp"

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
    for (Collider* c : colliders_) {
        if (!c->isActiveAndEnabled()) continue;
        const Object& co = c->object();
        Vec3 p = co.position();
        if (c->offset.x != 0 || c->offset.y != 0 || c->offset.z != 0) p = p + rotate(co.rotation(), c->offset);
        const float m = c->radius;
        for (const Placed& pl : placed_) {
            if (p.x < pl.lo.x - m || p.x > pl.hi.x + m || p.z < pl.lo.z - m || p.z > pl.hi.z + m ||
                p.y < pl.lo.y - m || p.y > pl.hi.y + m || pl.owner == &co)
                continue;
            Vec3 local = rotate(pl.toLocal, p - pl.centre);
            bool inside = pl.sphere ? length(local) <= pl.extents.x + m
                                    : std::fabs(local.x) <= pl.extents.x + m && std::fabs(local.y) <= pl.extents.y + m &&
                                          std::fabs(local.z) <= pl.extents.z + m;
            if (inside) current_.push_back({co.id(), pl.owner->id(), c->sequence(), pl.t->sequence(), c, pl.t});
        }
    }
    std::sort(current_.begin(), current_.end());
    entered_.clear();
    std::set_difference(current_.begin(), current_.end(), previous_.begin(), previous_.end(),
                        std::back_inserter(entered_));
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
