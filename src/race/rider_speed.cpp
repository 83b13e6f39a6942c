/*
 * Keeps a rider's movement and its animation in step by writing one value to both. Either
 * component may be missing and is then skipped; the readers return 0 for a missing rider or
 * component.
 */
#include "race/rider_speed.hpp"

#include "engine/anim/animator.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/world/object.hpp"

namespace race {

void setRiderSpeed(engine::Object* rider, float v) {
    if (!rider) return;
    if (auto* f = rider->get<engine::PathFollower>()) f->speed = v;
    if (auto* a = rider->get<engine::Animator>()) a->setFloat("Speed", v);
}

float riderSpeed(const engine::Object* rider) {
    auto* f = rider ? rider->get<engine::PathFollower>() : nullptr;
    return f ? f->speed : 0;
}

float riderAnimSpeed(const engine::Object* rider) {
    auto* a = rider ? rider->get<engine::Animator>() : nullptr;
    return a ? a->getFloat("Speed") : 0;
}

} // namespace race
