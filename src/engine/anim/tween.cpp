/*
 * Moves or turns an object over time, using one component per kind. The static helpers find or add
 * it and take the current pose as the start, begin() resets the clock, and update() blends to the
 * target. Restarting midway continues from the present pose and drops the earlier callback
 * uncalled.
 */
#include "engine/anim/tween.hpp"

#include "engine/world/object.hpp"

#include <algorithm>

namespace engine {

Tween& Tween::of(Object& obj, Kind kind) {
    for (auto& c : obj.components())
        if (auto* t = dynamic_cast<Tween*>(c.get()); t && t->kind_ == kind) return *t;
    auto& t = obj.add<Tween>();
    t.kind_ = kind;
    return t;
}

Tween& Tween::begin(float seconds, std::function<void()> done) {
    duration_ = seconds;
    elapsed_ = 0;
    running_ = true;
    done_ = std::move(done);
    // A zero duration reaches the target and calls done before begin() returns.
    if (seconds <= 0) update(0);
    return *this;
}

Tween& Tween::moveLocal(Object& obj, Vec3 to, float seconds, std::function<void()> done) {
    Tween& t = of(obj, Kind::LocalPosition);
    t.fromPos_ = obj.localPosition();
    t.toPos_ = to;
    return t.begin(seconds, std::move(done));
}

Tween& Tween::rotateLocal(Object& obj, Vec3 eulerTo, float seconds, std::function<void()> done) {
    Tween& t = of(obj, Kind::LocalRotation);
    t.fromRot_ = obj.localRotation();
    t.toRot_ = fromEuler(eulerTo);
    return t.begin(seconds, std::move(done));
}

void Tween::update(float dt) {
    if (!running_) return;
    elapsed_ += dt;
    float k = duration_ > 0 ? std::clamp(elapsed_ / duration_, 0.0f, 1.0f) : 1.0f;
    // Halfway through, k = 0.5 gives e = 0.75.
    float e = 1 - (1 - k) * (1 - k);  // ease out
    if (kind_ == Kind::LocalPosition) object().setLocalPosition(lerp(fromPos_, toPos_, e));
    else object().setLocalRotation(slerp(fromRot_, toRot_, e));
    if (k >= 1) {
        // Stopped and emptied before the call, so the callback can start this tween again.
        running_ = false;
        if (auto d = std::move(done_)) d();
    }
}

} // namespace engine
