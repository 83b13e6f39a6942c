/*
 * Takes a head-to-head race from the participant list to the start and through the ride. start()
 * asks for the participants and sets two timers: one polls the ready states, the other limits the
 * wait. The countdown and the end of that wait both lead to showPlayerCamera(), which sets
 * canBeginGame; until then the host's readings are dropped. The first real participant becomes
 * houseOwner, whose module signals the start and drives the pace riders. Riders and rank entries
 * are matched to messages by socketId.
 */
#include "pk/pk_init.hpp"

#include "audio/music_manager.hpp"
#include "engine/anim/animator.hpp"
#include "engine/net/json_text.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/util/text.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "pk/pk_bike_man_ctrl.hpp"
#include "pk/pk_rank_item.hpp"
#include "pk/pk_ui.hpp"
#include "pk/room_emit.hpp"
#include "race/race_init.hpp"
#include "session/app_to_orvo.hpp"
#include "session/process_records.hpp"
#include "session/telemetry.hpp"
#include "web/avatar.hpp"

#include <algorithm>
#include <cmath>

namespace pk {

using engine::net::memberText;
using session::ConfigP;

namespace {
const engine::Color kOwnEntry{0, 1, 0, 1};

// Built anew for each request, so it carries the socket id and room name of that moment.
nlohmann::ordered_json roomRequest() { return {{"socketId", ConfigP::socketId}, {"roomName", ConfigP::pkRoomName}}; }
}

// ---------------------------------------------------------------- set-up and handshake

void pkInit::start() {
    Instance = this;
    HeadToHeadTarget::Instance = this;
    courseCheckpoints = 0;
    // Looks at root objects only; a checkpoint placed below another object would be missing from
    // the number a rider needs to finish.
    for (std::size_t i = 0; i < world().rootCount(); ++i) courseCheckpoints += world().root(i)->tag == "RankCheckPoint";
    obtainRoomUsers();
    pollTimer_ = repeat(1, 1, [this] { obtainRoomUsersPKInfo(); });
    waitTimer_ = repeat(1, 1, [this] { InvokeStartTime(); });
}

void pkInit::onDestroy() {
    if (Instance == this) Instance = nullptr;
    if (HeadToHeadTarget::Instance == this) HeadToHeadTarget::Instance = nullptr;
}

void pkInit::obtainRoomUsers() { emitToRoom("roomUsers", roomRequest()); }

void pkInit::obtainRoomUsersPKInfo() {
    // Each poll starts its count afresh. Otherwise one ready player answering two polls would pass
    // for two.
    isReadyPlayers = 0;
    emitToRoom("obtainPKRoomPlayersInfo", roomRequest());
}

// An id of 0 stands for no timer, so calling this again does nothing.
void pkInit::stopStartTimers() {
    if (pollTimer_) cancelTimer(pollTimer_);
    if (waitTimer_) cancelTimer(waitTimer_);
    pollTimer_ = waitTimer_ = 0;
}

void pkInit::InvokeStartTime() {
    ++roomStartTimg;
    // The eleventh tick, eleven seconds after start(), begins the race here even if ready states
    // or the countdown never came.
    if (roomStartTimg > 10) {
        stopStartTimers();
        showPlayerCamera();
    }
}

void pkInit::InstantiationPlayer(const room::Json& data) {
    // Every member is read before anything is made, so a participant that cannot be read
    // leaves no half-made rider behind (and, as a failure, ends the list here).
    const std::string socketId = memberText(data, "socketId");
    const bool isNpc = engine::net::memberBool(data, "isNpc");
    const std::string nickName = memberText(data, "nickName");
    const std::string accountId = memberText(data, "accountId");
    const std::string avatar = memberText(data, "avatar");
    // Counts from 0: the third participant has k = 2, takes Paths[2] and Coats[2], and shows place
    // 3 in the ranking.
    const std::size_t k = std::size_t(isCreatePlayers);
    if (k >= Paths.size() || k >= Coats.size())
        throw std::runtime_error("participant " + std::to_string(k + 1) + " has no path or outfit left");
    if (!PlayerTemplate || !PlayerRankTemplate || !PlayerBox || !PlayerRankBox)
        throw std::runtime_error("the race has no rider or rank templates");
    // Riders already destroyed are not among the live children, so a participant who left can be
    // listed again.
    for (engine::Object* o : liveChildren(PlayerBox))
        if (auto* r = rider(o); r && r->socketId == socketId) {
            world().log().log("participant " + socketId + " is listed twice; the second entry is skipped");
            return;
        }

    engine::Object& riderObj = world().instantiate(*PlayerTemplate, PlayerBox);
    auto* r = riderObj.get<pkBikeManCtrl>();
    if (!r) throw std::runtime_error("the rider template has no pkBikeManCtrl");
    // The id must be in place before the rider's start() runs, which compares it with the user's
    // to fill mySelfObject.
    r->socketId = socketId;
    r->isNpc = isNpc;
    if (r->nickName) r->nickName->text = nickName;
    r->accountId = accountId;
    r->avatar = avatar;
    auto* marker = riderObj.get<engine::MinimapMarker>();
    auto* follower = riderObj.get<engine::PathFollower>();
    if (marker) marker->on = true;
    if (follower) follower->enabled = true;

    engine::Object& entryObj = world().instantiate(*PlayerRankTemplate, PlayerRankBox);
    auto* entry = entryObj.get<pkRankItem>();
    if (!entry) throw std::runtime_error("the rank template has no pkRankItem");
    entry->socketId = socketId;
    if (entry->nickName) entry->nickName->text = nickName;

    if (follower) follower->path = Paths[k];
    if (engine::Object* body = riderObj.find("Character/Cyclist_Mesh/Cyclist_body"))
        if (auto* model = body->get<engine::ModelView>()) model->color = Coats[k];

    // Readiness is reported from here, once the user's own rider and rank entry exist, and not at
    // scene start.
    if (socketId == ConfigP::socketId) {
        if (entry->nickName) entry->nickName->color = kOwnEntry;
        if (marker) marker->kind = 1;
        tellOtherIsReady();
    } else if (marker) {
        marker->kind = 2;
    }
    // Pace riders send no ready message and cannot own the room. "0" means no owner yet: for a
    // list of pace rider, A, B the owner is A, and B only joins the list of real participants.
    if (isNpc) {
        r->isReady = true;
    } else {
        RealPersionId.push_back(socketId);
        if (houseOwner == "0") houseOwner = socketId;
    }
    if (follower) follower->startPoint = 1;
    engine::World& w = world();
    w.guarded("rank entry avatar", [&] { web::requestAvatar(w, entry->avatar, avatar); });
    // Goes up last, so a skipped duplicate or a failure above does not use up a path and an
    // outfit.
    ++isCreatePlayers;
    if (entry->index) entry->index->text = std::to_string(isCreatePlayers);
}

void pkInit::tellOtherIsReady() { emitToRoom("imReady", roomRequest()); }

void pkInit::obtainPlayerReadyState(const room::Json& data, int playerCount) {
    // One participant who is not ready undoes the count: with three players, ready, ready, not
    // ready ends at 0, and only three ready answers in a row reach the start.
    if (engine::net::memberBool(data, "isReady")) ++isReadyPlayers;
    else isReadyPlayers = 0;
    // Every module counts, but the owner alone gives the signal, so the room gets it from one
    // side.
    if (isReadyPlayers == playerCount && isOwner()) {
        tellOtheGameBegin();
        stopStartTimers();
    }
}

// Sends the signal and nothing else; the race on this module begins in showPlayerCamera().
void pkInit::tellOtheGameBegin() { emitToRoom("PKBegin", roomRequest()); }

bool pkInit::isOwner() const { return houseOwner == ConfigP::socketId; }

engine::Task pkInit::playCutDownAndBeginGame() { return countdown(); }

// Runs on the room link's object: the race is reached through Instance only, so a countdown
// that outlives its race does nothing.
engine::Task pkInit::countdown() {
    // If the waiting time ran out first, the race is already on and the countdown is not shown.
    if (!Instance || Instance->canBeginGame) co_return;
    if (Instance->cutDown) Instance->cutDown->setActive(true);
    co_await engine::wait(3);
    if (Instance) Instance->showPlayerCamera();
}

void pkInit::showPlayerCamera() {
    // The countdown and the wait timer can both arrive here. The first one starts the race; the
    // second must not restart the clock, the music or the message to the host.
    if (canBeginGame) return;
    canBeginGame = true;
    if (auto* bridge = session::AppToOrvo::Instance) bridge->tellBegin();
    pkUI* screen = pkUI::Instance;
    if (screen) screen->beginTimeing();
    if (auto* mm = audio::MusicManager::Instance) {
        mm->setArrowActive(true);
        mm->playBgMusic();
    }
    if (screen) screen->StartTime = race::Init::obtainDateNow();
    // A module whose user is not among the riders keeps the opening camera.
    if (!mySelfObject) return;
    if (engine::Object* cam = mySelfObject->findChild("Camera")) {
        // The rider's camera takes over before the opening one is destroyed, so there is a main
        // view throughout. The pointer is cleared because its object is going away.
        cam->tag = "MainCamera";
        cam->setActive(true);
        world().destroy(beginCamera);
        beginCamera = nullptr;
    }
}

// ---------------------------------------------------------------- the race

void pkInit::obtainDataByApp(std::string_view data) {
    // A reading before the start must neither move the rider nor reach the others; one that cannot
    // be parsed is dropped just below.
    if (!canBeginGame) return;
    auto t = session::parseTelemetry(data);
    if (!t) return;
    pkUI* screen = pkUI::Instance;
    if (screen) {
        session::TelemetryScreen s{screen->calorie, screen->distance, screen->cadence, screen->heartRate, screen->heartRateValue,
                                   {screen->kmhUnit}, {screen->kmUnit}, &screen->Turns, nullptr, nullptr, false};
        session::applyCommonRules(*t, s);
        // Once the host sends a time of its own, the screen's timer stops and the host's value is
        // shown; "0" leaves the timer running.
        if (t->seconds != "0") {
            screen->cancelTime();
            screen->formatTime(t->seconds);
        }
        if (screen->playerSpeed) screen->playerSpeed->text = t->speedText;
    } else {
        session::applyCommonRules(*t, {});
    }
    pkBikeManCtrl* own = mySelfObject ? rider(mySelfObject) : nullptr;
    // A rider goes forward or stands, at most at a reading's bound; the others get the speed
    // it rides at (the room passes on 0 to 1000 only), the reading's own text when it is that.
    const float v = std::clamp(t->speed, 0.0f, session::kMaxReadingSpeed);
    // After the finish the rider stays where it is, though the speed is still reported to the
    // room.
    if (own && !own->isCompleteGame) changePlayerSpeed(v * session::Config::coefficientOfSpeed);
    // A reading of -2 is ridden and sent as zero; one within the bounds goes out in its original
    // text, without a detour through rounding.
    speedReport_.set("socketId", ConfigP::socketId)
        .set("accountId", ConfigP::accountId)
        .set("speed", v == t->speed ? std::string_view(t->speedText) : std::string_view(engine::text::number7(v)))
        .set("roomName", ConfigP::pkRoomName)
        .set("isNpc", "false");
    emitToRoom("npcSpeed", speedReport_.json());
}

// Path and animation get the same value here, whereas pkBikeManCtrl::setSpeed() takes them
// separately.
void pkInit::changePlayerSpeed(float speed) {
    if (!mySelfObject) return;
    if (auto* f = mySelfObject->get<engine::PathFollower>()) f->speed = speed;
    if (auto* a = mySelfObject->get<engine::Animator>()) a->setFloat("Speed", speed);
}

void pkInit::changePlayerSpeedText(std::string_view v) {
    auto f = engine::text::parseFloat(engine::text::trim(v));
    // Infinity and NaN can pass as numbers in text, but would ruin the rider's position on the
    // path.
    if (!f || !std::isfinite(*f)) throw std::invalid_argument("changePlayerSpeed needs a number, not '" + std::string(v) + "'");
    changePlayerSpeed(*f);
}

void pkInit::destroyWhoLeave(const std::string& socketId) {
    world().log().log("participant " + socketId + " left the race");
    // The leaver goes from the list first, so the next owner is picked from those who remain. If
    // A, B and C were listed and A leaves, B takes over, and B's module starts driving the pace
    // riders at their next tick.
    std::erase(RealPersionId, socketId);
    if (houseOwner == socketId && !RealPersionId.empty()) houseOwner = RealPersionId.front();
    // Alone among the real participants: nobody is left to hear this module, so the link
    // closes and the race goes on here. A module that is not listed itself keeps the link to
    // the one who is.
    if (RealPersionId.size() == 1 && RealPersionId.front() == ConfigP::socketId) closeRoomConnection();
    // The rider and its rank entry compare the id themselves. This also runs after the link has
    // closed, as it needs no connection.
    world().guarded("destroyWhoLeave", [&] {
        if (PlayerBox) world().broadcast(*PlayerBox, "destroyMyself", socketId);
        if (PlayerRankBox) world().broadcast(*PlayerRankBox, "destroyMyself", socketId);
    });
}

void pkInit::changeNpcSpeed(const room::Json& data) {
    world().guarded("changeNpcSpeed", [&] {
        if (!PlayerBox) return;
        // The id is compared in changeMySpeed(); an unreadable speed throws there and ends the
        // loop inside the guard.
        for (engine::Object* o : liveChildren(PlayerBox))
            if (auto* r = rider(o)) r->changeMySpeed(data);
    });
}

void pkInit::showMe(std::string_view id) {
    // Set by the rider whose camera is on show and cleared after its five seconds, so a tap in
    // between is ignored.
    if (isClickOther) return;
    world().guarded("showMe", [&] {
        if (!PlayerBox) return;
        for (engine::Object* o : liveChildren(PlayerBox))
            if (auto* r = rider(o)) r->showMeTreeSecond(id);
    });
}

pkBikeManCtrl* pkInit::rider(const engine::Object* o) const { return o ? o->get<pkBikeManCtrl>() : nullptr; }

void pkInit::collectLive(const engine::Object* box, std::vector<engine::Object*>& out) {
    // Clearing first lets a caller reuse one vector; a box that is not set then gives an empty
    // list, not the previous one.
    out.clear();
    if (!box) return;
    for (std::size_t i = 0; i < box->childCount(); ++i)
        if (engine::Object* c = box->child(i); c && !c->gone()) out.push_back(c);
}

// Returns a list of its own, so callers may create or destroy children while going through it.
std::vector<engine::Object*> pkInit::liveChildren(const engine::Object* box) const {
    std::vector<engine::Object*> out;
    collectLive(box, out);
    return out;
}

} // namespace pk
