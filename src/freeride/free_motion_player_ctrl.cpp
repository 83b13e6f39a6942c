/*
 * Drives one rider: speeds go to the path follower and the animator, and the model is turned after
 * the follower has placed it. The own rider gets its speed through setSpeed, remote riders through
 * reports, and pace riders set theirs again on every update. Calls that carry a connection id do
 * nothing unless it equals this rider's, so the same call can be offered to many riders.
 */
#include "freeride/free_motion_player_ctrl.hpp"

#include "engine/anim/animator.hpp"
#include "engine/net/json_text.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "freeride/free_motion_init.hpp"
#include "session/process_records.hpp"

#include <algorithm>

namespace freeride {

void FreeMotionPlayerCtrl::start() {
    follower_ = object().get<engine::PathFollower>();
    animator_ = object().get<engine::Animator>();
}

void FreeMotionPlayerCtrl::onDestroy() {
    // The index holds plain pointers to remote riders, so a remote rider has to take itself out
    // before it is gone. Own and pace riders skip this.
    if (auto* init = FreeMotionInit::Instance; init && !isNpc && !isPlayer) init->forget(*this);
}

void FreeMotionPlayerCtrl::remap(const engine::CloneMap& map) {
    // A clone starts with the pointer to its template's picture; the map replaces it with the
    // clone's own child. A pointer the map does not know stays as it is.
    if (auto it = map.find(avator); avator && it != map.end()) avator = it->second;
}

void FreeMotionPlayerCtrl::setSpeed(float v) {
    // Until start has run the cached pointers are null, so the components are looked up on the
    // object and an early speed is not lost.
    auto* f = follower_ ? follower_ : object().get<engine::PathFollower>();
    auto* a = animator_ ? animator_ : object().get<engine::Animator>();
    if (f) f->speed = v;
    if (a) a->setFloat("Speed", v);
}

float FreeMotionPlayerCtrl::pathSpeed() const {
    auto* f = follower_ ? follower_ : object().get<engine::PathFollower>();
    return f ? f->speed : 0;
}

void FreeMotionPlayerCtrl::update(float) {
    // The follower has just turned the rider along its route; the models face the other way.
    engine::Vec3 e = engine::toEuler(object().rotation());
    // Pitch and roll are dropped, which keeps the rider upright on slopes; a yaw of 200 becomes
    // 20. The half turn is relative, so it needs a fresh rotation from the follower first: applied
    // twice to the same one, it would cancel itself.
    object().setRotation(engine::fromEuler({0, e.y - 180, 0}));
    if (isNpc) {
        userSpeed = kNpcSpeed;
        float v = kNpcSpeed * session::Config::coefficientOfSpeed;
        if (follower_) follower_->speed = v;
        if (animator_) animator_->setFloat("Speed", v);
    }
}

void FreeMotionPlayerCtrl::changePosition(const nlohmann::json& data) {
    if (engine::net::memberText(data, "socketId") != socketId) return;
    takeSpeed(engine::net::memberFloat(data, "speed"), world().time());
}

void FreeMotionPlayerCtrl::takeSpeed(float speed, double now) {
    // Set whatever the speed is, so a report of 0 still counts as hearing from the rider.
    lastHeard = now;
    // userSpeed keeps the clamped value without the speed factor; only the follower and the
    // animator get the scaled one. A report of -5 is kept as 0, one of 1200 as 1000.
    userSpeed = std::clamp(speed, 0.0f, kMaxRelayedSpeed);
    float v = userSpeed * session::Config::coefficientOfSpeed;
    auto* f = follower_ ? follower_ : object().get<engine::PathFollower>();
    if (f) f->speed = v;
    if (object().activeInHierarchy())
        if (auto* a = animator_ ? animator_ : object().get<engine::Animator>()) a->setFloat("Speed", v);
}

void FreeMotionPlayerCtrl::showMeCamera(std::string_view id) {
    if (id != socketId) return;
    // The rider itself must be active first, as a camera below an inactive object would not show.
    object().setActive(true);
    engine::Object* cam = object().findChild("Camera");
    if (!cam) return;
    cam->setActive(true);
    startTask(cameraFor(cam));
}

engine::Task FreeMotionPlayerCtrl::cameraFor(engine::Object* camera) {
    // The id is held across the wait instead of the pointer: the rider and its camera may be
    // destroyed meanwhile, and the lookup then finds nothing to switch off.
    const engine::ObjectId id = camera->id();
    co_await engine::wait(kCameraSeconds);
    if (engine::Object* c = world().byId(id)) c->setActive(false);
}

void FreeMotionPlayerCtrl::destroyPlayerItem(std::string_view id) {
    if (id != socketId) return;
    world().destroy(&object());
    if (auto* init = FreeMotionInit::Instance) init->PlayerSocketId.erase(id);
}

std::span<const engine::Operation> FreeMotionPlayerCtrl::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&FreeMotionPlayerCtrl::showMeCamera>("showMeCamera"),
        op<&FreeMotionPlayerCtrl::destroyPlayerItem>("destroyPlayerItem"),
    };
    return ops;
}

std::span<const engine::Field> FreeMotionPlayerCtrl::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&FreeMotionPlayerCtrl::socketId>("socketId"),
        field<&FreeMotionPlayerCtrl::isPlayer>("isPlayer"),
        field<&FreeMotionPlayerCtrl::isNpc>("isNpc"),
        field<&FreeMotionPlayerCtrl::userSpeed>("userSpeed"),
        {"pathSpeed", [](const engine::Behaviour& b) { return engine::fieldText(static_cast<const FreeMotionPlayerCtrl&>(b).pathSpeed()); }},
    };
    return fs;
}

} // namespace freeride
