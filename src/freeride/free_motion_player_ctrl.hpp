#pragma once
// One on every free-ride rider (own, remote and pace rider): its connection id, its reported
// speed, the turn that keeps it upright and facing, and the short view from its own camera.
#include "engine/world/behaviour.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace engine { class Object; class PathFollower; class Animator; }

namespace freeride {

class FreeMotionPlayerCtrl : public engine::Cloneable<FreeMotionPlayerCtrl> {
public:
    std::string socketId;
    bool isPlayer = false;
    bool isNpc = false;
    float userSpeed = 0;
    double lastHeard = 0;   // module time of the rider's creation or its last report
    engine::Object* avator = nullptr;   // the child with the floating picture

    // Pace riders ride at this speed before the speed factor.
    static constexpr float kNpcSpeed = 30;
    // How long another rider's camera shows the ride.
    static constexpr double kCameraSeconds = 5;
    // A relayed speed is applied within what the room accepts (docs/room-protocol.md): a
    // negative one would roll the rider backwards along its route.
    static constexpr float kMaxRelayedSpeed = 1000;

    void changePosition(const nlohmann::json& data);
    // A report's speed for this rider, read already: sets speed and motion, and when it was heard.
    void takeSpeed(float speed, double now);
    void showMeCamera(std::string_view id);
    void destroyPlayerItem(std::string_view id);

    void start() override;
    void update(float dt) override;
    void onDestroy() override;
    void remap(const engine::CloneMap& map) override;
    std::string_view typeName() const override { return "FreeMotionPlayerCtrl"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

    // Path speed and animator "Speed" together.
    void setSpeed(float v);
    float pathSpeed() const;

private:
    engine::Task cameraFor(engine::Object* camera);
    engine::PathFollower* follower_ = nullptr;
    engine::Animator* animator_ = nullptr;
};

} // namespace freeride
