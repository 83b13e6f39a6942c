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

Tween& Tween::moveLocal(Object& obj, Vec3 to, float seconds, std::function<void()> done) {
    Tween& t = of(obj, Kind::LocalPosition);
    t.fromPos_ = obj.localPosition;
    t.toPos_ = to;
    t.duration_ = seconds;
    t.elapsed_ = 0;
    t.running_ = true;
    t.done_ = std::move(done);
    if (seconds <= 0) t.update(0);
    return t;
}

Tween& Tween::rotateLocal(Object& obj, Vec3 eulerTo, float seconds, std::function<void()> done) {
    Tween& t = of(obj, Kind::LocalRotation);
    t.fromRot_ = obj.localRotation;
    t.toRot_ = fromEuler(eulerTo);
    t.duration_ = seconds;
    t.elapsed_ = 0;
    t.running_ = true;
    t.done_ = std::move(done);
    if (seconds <= 0) t.update(0);
    return t;
}

void Tween::update(float dt) {
    if (!running_) return;
    elapsed_ += dt;
    float k = duration_ > 0 ? std::clamp(elapsed_ / duration_, 0.0f, 1.0f) : 1.0f;
    float e = 1 - (1 - k) * (1 - k);  // ease out
    if (kind_ == Kind::LocalPosition) object().localPosition = lerp(fromPos_, toPos_, e);
    else object().localRotation = slerp(fromRot_, toRot_, e);
    if (k >= 1) {
        running_ = false;
        if (auto d = std::move(done_)) d();
    }
}

} // namespace engine
