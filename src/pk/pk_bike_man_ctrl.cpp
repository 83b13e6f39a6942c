/*
 * Moves one rider of the race and decides when it has finished. Speeds come from the pace timer
 * for pace riders on the owner's module, or from the room through changeMySpeed(); setSpeed()
 * hands them to the path follower and the animator. Trigger contacts count checkpoints, and the
 * start line counts as the finish once the count is complete. From then on isCompleteGame shuts
 * out further speeds and contacts. pkInit holds the race's shared state, and a rider recognises
 * messages meant for it by socketId.
 */
#include "pk/pk_bike_man_ctrl.hpp"

#include "engine/anim/animator.hpp"
#include "engine/net/json_text.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/clone_remap.hpp"
#include "engine/world/world.hpp"
#include "pk/pk_init.hpp"
#include "pk/pk_ui.hpp"
#include "pk/room_emit.hpp"
#include "session/process_records.hpp"

#include <algorithm>
#include <cmath>

namespace pk {

using session::Config;
using session::ConfigP;

void pkBikeManCtrl::remap(const engine::CloneMap& map) { nickName = engine::remapped(map, nickName); }

bool pkBikeManCtrl::isOwnRider() const { return socketId == ConfigP::socketId; }

std::string pkBikeManCtrl::shownName() const { return nickName ? nickName->text : std::string(); }

void pkBikeManCtrl::start() {
    // socketId has to be set before this runs: pkInit reaches the user's rider, its speed and its
    // camera through mySelfObject, which is filled here.
    if (isOwnRider())
        if (pkInit* p = pkInit::Instance) p->mySelfObject = &object();
    // The timer runs for real riders too; changeNpcSpeed() sorts them out on each tick, so a
    // change of room owner takes effect at the next second.
    paceTimer_ = repeat(0, 1, [this] { changeNpcSpeed(); });
}

void pkBikeManCtrl::update(float) {
    // After the follower has turned the rider along its path this frame: about and level.
    float yaw = engine::toEuler(object().rotation()).y;
    // Relies on a fresh rotation from the follower: a yaw of 90 becomes -90, and a second pass
    // over the same rotation would turn the rider back again.
    object().setRotation(engine::fromEuler({0, yaw - 180, 0}));
}

void pkBikeManCtrl::setSpeed(float pathSpeed, float animSpeed) {
    if (auto* f = object().get<engine::PathFollower>()) f->speed = pathSpeed;
    if (auto* a = object().get<engine::Animator>()) a->setFloat("Speed", animSpeed);
}

void pkBikeManCtrl::changeNpcSpeed() {
    pkInit* p = pkInit::Instance;
    // Pace riders are driven by one module, the owner's; the other modules learn the speed from
    // the report sent below.
    if (!p || !p->canBeginGame || !isNpc || isCompleteGame || !p->isOwner()) return;
    int v = world().random().range(25, 40);
    // The follower gets the speed scaled for the path, the animator the unscaled one.
    // changeMySpeed() does the same, so a pace rider looks alike on the owner's screen and on the
    // others.
    setSpeed(Config::coefficientOfSpeed * float(v), float(v));
    paceReport_.set("socketId", socketId)
        .set("accountId", accountId)
        .set("speed", std::to_string(v))
        .set("roomName", ConfigP::pkRoomName)
        .set("isNpc", "True");
    emitToRoom("npcSpeed", paceReport_.json());
}

void pkBikeManCtrl::changeMySpeed(const room::Json& data) {
    // pkInit offers the same message to the riders in turn, so a foreign id is the normal case and
    // no error.
    if (engine::net::memberText(data, "socketId") != socketId) return;
    // A speed still under way when the rider finished must not set it rolling again.
    if (isCompleteGame) return;
    std::string text = engine::net::memberText(data, "speed");
    auto s = engine::text::parseFloat(engine::text::trim(text));
    // A speed from outside moves a rider only when it is a finite number.
    if (!s || !std::isfinite(*s)) throw std::invalid_argument("relayed speed '" + text + "' is not a number");
    // Within what the room accepts: a negative speed would roll the rider back over the line.
    const float v = std::clamp(*s, 0.0f, kMaxRelayedSpeed);
    // A relayed 5000 is ridden as 1000 and a relayed -3 as 0.
    setSpeed(v * Config::coefficientOfSpeed, v);
}

void pkBikeManCtrl::onTriggerEnter(engine::Object& other) {
    if (other.tag == "RankCheckPoint") {
        engine::Vec3 p = other.position();
        Key key{p.x, p.y, p.z};
        // A checkpoint is known by its exact position, so two must not share one and none may move
        // during the race. A second contact takes the first back: over A and B the count is 2,
        // back over B it is 1, and forward again 2.
        if (auto it = RankCheckPonintList.find(key); it == RankCheckPonintList.end()) {
            ++crossRankPanle;
            RankCheckPonintList[key] = crossRankPanle;
        } else {
            --crossRankPanle;
            RankCheckPonintList.erase(it);
        }
        return;
    }
    if (other.tag != "beginPoint" || isCompleteGame) return;
    // The line counts as the finish only after the whole course: a rider on the line before
    // its checkpoints (at the start, or rolled back over it) has not finished.
    const pkInit* p = pkInit::Instance;
    // On a course of 3 checkpoints a rider with 2 is turned away here. Without a pkInit there is
    // no course to compare with, and the line counts at once.
    if (p && crossRankPanle < p->courseCheckpoints) {
        if (!earlyLineLogged_)
            world().log().log("rider " + socketId + " on the line after " + std::to_string(crossRankPanle) + " of " +
                              std::to_string(p->courseCheckpoints) + " checkpoints: no finish");
        // One log line per rider is enough, however often it touches the line early.
        earlyLineLogged_ = true;
        return;
    }
    finish();
}

void pkBikeManCtrl::finish() {
    // Set first, since it is what keeps a second contact with the line from recording another
    // arrival.
    isCompleteGame = true;
    pkUI* screen = pkUI::Instance;
    if (isOwnRider()) {
        if (screen && screen->tipsPanel) screen->tipsPanel->setActive(true);
    } else if (screen) {
        screen->showTip(shownName() + "完成比赛");
    }
    setSpeed(0, 0);
    if (paceTimer_) cancelTimer(paceTimer_);
    paceTimer_ = 0;
    // Entries are appended as riders arrive, so the list's order is the order of arrival. Without
    // a race screen the time is recorded as 0.
    if (pkInit* p = pkInit::Instance)
        p->arrivedPeopleInfo.push_back({shownName(), avatar, socketId, std::to_string(screen ? screen->totalSecond : 0)});
}

void pkBikeManCtrl::destroyMyself(std::string_view id) {
    // The call is broadcast to the riders together, hence the comparison.
    if (id == socketId) world().destroy(&object());
}

void pkBikeManCtrl::showMeTreeSecond(std::string_view id) {
    // The user's own rider is left out: its camera is the main view, and the task below would
    // switch it off after five seconds.
    if (id != socketId || isOwnRider()) return;
    engine::Object* cam = object().findChild("Camera");
    if (cam) cam->setActive(true);
    // While this is set, pkInit::showMe() turns down further requests, so one borrowed view ends
    // before the next begins.
    if (pkInit* p = pkInit::Instance) p->isClickOther = true;
    startTask(showViewFor5s());
}

engine::Task pkBikeManCtrl::showViewFor5s() {
    co_await engine::wait(5);
    // The race is looked up again after the wait, as it may have ended in those five seconds.
    if (pkInit* p = pkInit::Instance) p->isClickOther = false;
    if (engine::Object* cam = object().findChild("Camera")) cam->setActive(false);
}

std::span<const engine::Operation> pkBikeManCtrl::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&pkBikeManCtrl::changeNpcSpeed>("changeNpcSpeed"),
        op<&pkBikeManCtrl::destroyMyself>("destroyMyself"),
        op<&pkBikeManCtrl::showMeTreeSecond>("showMeTreeSecond"),
    };
    return ops;
}

std::span<const engine::Field> pkBikeManCtrl::fields() const {
    using engine::field;
    using B = const engine::Behaviour&;
    static constexpr engine::Field fs[] = {
        field<&pkBikeManCtrl::socketId>("socketId"),
        field<&pkBikeManCtrl::accountId>("accountId"),
        field<&pkBikeManCtrl::isNpc>("isNpc"),
        field<&pkBikeManCtrl::isReady>("isReady"),
        field<&pkBikeManCtrl::isCompleteGame>("isCompleteGame"),
        field<&pkBikeManCtrl::crossRankPanle>("crossRankPanle"),
        {"nickName", [](B b) { return static_cast<const pkBikeManCtrl&>(b).shownName(); }},
        {"speed", [](B b) {
             // Read from the follower itself, so the value is the speed in force, also when pkInit
             // set it directly.
             auto* f = b.object().get<engine::PathFollower>();
             return engine::fieldText(f ? f->speed : 0.0f);
         }},
        {"animSpeed", [](B b) {
             auto* a = b.object().get<engine::Animator>();
             return engine::fieldText(a ? a->getFloat("Speed") : 0.0f);
         }},
    };
    return fs;
}

} // namespace pk
