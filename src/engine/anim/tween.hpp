#pragma once
// Tweens of an object's local position or rotation over a duration. Starting a new tween of the
// same kind on an object replaces the running one.
#include "engine/math/vec.hpp"
#include "engine/world/behaviour.hpp"

#include <functional>

namespace engine {

class Tween : public Behaviour {
public:
    enum class Kind { LocalPosition, LocalRotation };
    std::string_view typeName() const override { return "Tween"; }
    UpdateOrder updateOrder() const override { return UpdateOrder::Early; }
    void update(float dt) override;
    bool running() const { return running_; }

    // Helpers that find or add the tween component of the object.
    static Tween& moveLocal(Object& obj, Vec3 to, float seconds, std::function<void()> done = {});
    static Tween& rotateLocal(Object& obj, Vec3 eulerTo, float seconds, std::function<void()> done = {});

private:
    static Tween& of(Object& obj, Kind kind);
    Tween& begin(float seconds, std::function<void()> done);
    Kind kind_ = Kind::LocalPosition;
    Vec3 fromPos_, toPos_;
    Quat fromRot_, toRot_;
    float duration_ = 0, elapsed_ = 0;
    bool running_ = false;
    std::function<void()> done_;
};

} // namespace engine
