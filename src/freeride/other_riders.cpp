/*
 * Creates, tracks and clears the riders around the viewer's own: remote riders from room records,
 * pace riders, and ambient riders. Remote and pace riders live under realPlayerBox and each gets a
 * rank entry; ambient ones live under NPCBox without one. For remote riders, remotes_ links a
 * socket id to its rider and its entry by plain pointers, which the two forget overloads null, so
 * neither is used after it is gone. PlayerSocketId holds the ids already known, and an id must
 * leave it before the same rider can be created again.
 */
#include "freeride/free_motion_init.hpp"

#include "engine/net/json_text.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/outfit.hpp"
#include "freeride/player_race_result.hpp"
#include "freeride/rider_record.hpp"
#include "race/rider_tag.hpp"
#include "session/process_records.hpp"
#include "session/rider_kinds.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace freeride {

using engine::net::memberText;
using session::RaceConfig;

namespace {
using engine::kBlack;
using engine::kWhite;

// An entry of another rider: white labels on black.
void styleOther(PlayerRaceResult& e, const std::string& socketId, const std::string& name, const std::string& watchType) {
    e.socketId = socketId;
    e.watchType = watchType;
    if (e.nickName) {
        e.nickName->text = name;
        e.nickName->color = kWhite;
    }
    if (e.userDistance) {
        // A placeholder until the first report, or for a pace rider the first frame, writes a real
        // distance.
        e.userDistance->text = "00.00";
        e.userDistance->color = kWhite;
    }
    if (e.index) e.index->color = kWhite;
    if (e.avator) e.avator->color = kWhite;
    if (e.background) e.background->color = kBlack;
}

void place(engine::Object& rider, engine::Path* route, int startPoint) {
    if (auto* m = rider.get<engine::MinimapMarker>()) {
        m->kind = 2;
        m->on = true;
    }
    if (auto* f = rider.get<engine::PathFollower>()) {
        f->path = route;
        f->startPoint = startPoint;
    }
}
} // namespace

// The checker gets only sizes and a lookup of a route's point count; a null route counts as having
// no points.
std::string FreeMotionInit::unusableRecord(const room::Json& rider) const {
    return unusableRiderRecord(rider, Paths.size(), Coats.size(), [this](std::size_t route) {
        return Paths[route] ? Paths[route]->points.size() : std::size_t(0);
    });
}

std::string FreeMotionInit::unusableReport(const room::Json& report) const { return unusablePositionReport(report); }

std::size_t FreeMotionInit::remoteRiders() const {
    std::size_t n = 0;
    // A record whose rider is already destroyed, or marked to go, holds no place, even while its
    // rank entry remains.
    for (const auto& [id, r] : remotes_) n += r.rider && !r.rider->object().gone();
    return n;
}

// The pointer leads into remotes_ itself, so use it at once and do not keep it past a change to
// the map.
const FreeMotionInit::RemoteRider* FreeMotionInit::remoteOf(std::string_view socketId) const {
    auto it = remotes_.find(socketId);
    return it == remotes_.end() ? nullptr : &it->second;
}

void FreeMotionInit::forget(const FreeMotionPlayerCtrl& rider) {
    auto it = remotes_.find(std::string_view(rider.socketId));
    // The pointer is compared as well as the id: a rider recreated under the same id has
    // overwritten the record, and the late end of the old one must not clear the new one's
    // pointer.
    if (it == remotes_.end() || it->second.rider != &rider) return;
    it->second.rider = nullptr;
    if (!it->second.entry) remotes_.erase(it);
}

// The mirror case, reached from PlayerRaceResult::onDestroy. Rider and entry may go in either
// order, and whichever goes last erases the record.
void FreeMotionInit::forget(const PlayerRaceResult& entry) {
    auto it = remotes_.find(std::string_view(entry.socketId));
    if (it == remotes_.end() || it->second.entry != &entry) return;
    it->second.entry = nullptr;
    if (!it->second.rider) remotes_.erase(it);
}

// A rider beyond what a shard holds is refused, and its id not kept, so that its next record
// creates it once a place is free. One line per spell of refusals: a hostile room may name
// thousands.
bool FreeMotionInit::refusesNew(std::string_view socketId) {
    if (remoteRiders() < kMaxRemoteRiders) {
        // Room again ends the spell, so the next refusal is logged anew.
        roomFullLogged_ = false;
        return false;
    }
    if (!roomFullLogged_)
        world().log().error("the room names more riders than a room holds (" + std::to_string(kRoomRiders) + " with this one); rider " +
                            std::string(socketId) + " and any further are refused until one leaves");
    roomFullLogged_ = true;
    return true;
}

bool FreeMotionInit::admit(const std::string& socketId) {
    if (!refusesNew(socketId)) return true;
    PlayerSocketId.erase(socketId);
    return false;
}

// Keeps the known ids bounded under a room that keeps naming new riders who leave: the ids of
// riders present stay, the oldest of the others go. One pass.
void FreeMotionInit::forgetDepartedIds() {
    if (PlayerSocketId.size() <= kMaxKnownIds || !realPlayerBox) return;
    // The views point into the riders' own socketId strings, which stay put because nothing is
    // destroyed in this method.
    std::unordered_set<std::string_view> present;
    for (std::size_t i = 0; i < realPlayerBox->childCount(); ++i)
        if (auto* pc = realPlayerBox->child(i)->get<FreeMotionPlayerCtrl>(); pc && !realPlayerBox->child(i)->gone())
            present.insert(pc->socketId);
    // With 3 ids too many, the first 3 absent ones visited go and the rest stay. If fewer than 3
    // are absent, the set stays over the limit rather than lose a present rider's id.
    std::size_t excess = PlayerSocketId.size() - kMaxKnownIds;
    PlayerSocketId.erase_if([&](const std::string& id) {
        if (excess == 0 || present.contains(id)) return false;
        --excess;
        return true;
    });
}

// Builds a remote rider and its rank entry from one room record. Template, route and outfit are
// checked before anything is created, so a bad record throws without leaving a rider behind.
void FreeMotionInit::InstantiationRealPlayer(const room::Json& data) {
    if (!realPlayerBox) return;
    const std::string model = memberText(data, "gameModel");
    const session::RiderKind& kind = session::riderKind(model);
    const engine::Object* look = templateOf(kind);
    // A negative route turns into a huge unsigned number, which the range check below rejects.
    const auto p = std::size_t(engine::net::memberInt(data, "playerPath"));
    // Coats holds the outfits kind by kind: route 2 of a kind whose outfits start at 4 wears
    // Coats[6].
    const std::size_t coat = p + kind.outfitFrom;
    if (!look || p >= Paths.size() || coat >= Coats.size())
        throw std::runtime_error("no template, route or outfit for a rider of kind " + model + " on route " + std::to_string(p));
    const std::string id = memberText(data, "socketId");
    if (!admit(id)) return;
    forgetDepartedIds();
    engine::Object& rider = world().instantiate(*look, realPlayerBox);
    dress(rider, Coats[coat]);
    place(rider, Paths[p], int(engine::net::memberInt(data, "currentPoint")));
    const std::string name = memberText(data, "nickName");
    auto* pc = rider.get<FreeMotionPlayerCtrl>();
    if (pc) {
        pc->socketId = id;
        // Silence is measured from creation, so ClearSpeedZeroPlayer gives a new rider a whole
        // period to send its first report.
        pc->lastHeard = world().time();
    }
    race::setNameTag(rider, name);

    engine::Object& entry = makeRankEntry();
    auto* e = entry.get<PlayerRaceResult>();
    if (!e) throw std::runtime_error("the rank entry template has no PlayerRaceResult");
    styleOther(*e, id, name, memberText(data, "watchType"));
    e->distance = 0;
    // Replaces any older record under this id. The rider pointer is null when the template has no
    // controller, and remoteRiders then does not count it.
    remotes_[id] = {pc, e};
    createRankPlayerAvator(e, memberText(data, "avator"));
    rider.setActive(true);
}

// Removes riders only; their rank entries and known ids are left to other calls. Destruction takes
// effect later, so the child indexes stay valid during the walk.
void FreeMotionInit::destroyRealPlayers(const std::string& socketId) {
    if (!realPlayerBox) return;
    for (std::size_t i = 0; i < realPlayerBox->childCount(); ++i)
        if (auto* pc = realPlayerBox->child(i)->get<FreeMotionPlayerCtrl>(); pc && pc->socketId == socketId)
            world().destroy(realPlayerBox->child(i));
}

// Here index is how many pace riders to place, each with a random head start between 0 and
// distance.
void FreeMotionInit::beginCreateNpc(int index, float distance) {
    for (int k = 0; k < index; ++k) InstantiationNPC(std::to_string(RaceConfig::GameModel), double(rng_.range(0.0f, distance)));
}

void FreeMotionInit::InstantiationNPC(std::string_view model, double distance) {
    if (!realPlayerBox) return;
    // Every identity is in use: no rider without a name of its own, and no entry without a rider.
    if (NpcAvatar.empty() || NpcName.empty()) {
        if (!identitiesUsedUp_) world().log().log("no pace-rider identity is left; no more pace riders are placed");
        identitiesUsedUp_ = true;
        return;
    }
    // One position picks both avatar and name. It is used directly as an index, so range must
    // leave out its upper end.
    const std::size_t i = std::size_t(rng_.range(0, int(NpcAvatar.size())));
    const int startPoint = rng_.range(0, 200);
    // This id is put neither in remotes_ nor in PlayerSocketId, so pace riders take none of the
    // places counted for remote riders.
    const std::string id = std::to_string(rng_.range(1500, 80000));
    const std::size_t b = std::size_t(rng_.range(0, 4));
    // Two lookups: the given kind names the kind of its pace riders, and that second kind supplies
    // template and outfits.
    const session::RiderKind& pace = session::riderKind(session::riderKind(model).paceRiders);
    const engine::Object* look = templateOf(pace);
    const std::size_t coat = b + pace.outfitFrom;
    if (!look || b >= Paths.size() || coat >= Coats.size()) throw std::runtime_error("no template, route or outfit for a pace rider");
    engine::Object& rider = world().instantiate(*look, realPlayerBox);
    dress(rider, Coats[coat]);
    place(rider, Paths[b], startPoint);
    const std::string name = i < NpcName.size() ? NpcName[i] : NpcName.front();
    if (auto* pc = rider.get<FreeMotionPlayerCtrl>()) {
        pc->socketId = id;
        pc->isNpc = true;
        pc->userSpeed = FreeMotionPlayerCtrl::kNpcSpeed;
    }
    race::setNameTag(rider, name);

    engine::Object& entry = makeRankEntry();
    auto* e = entry.get<PlayerRaceResult>();
    if (!e) throw std::runtime_error("the rank entry template has no PlayerRaceResult");
    styleOther(*e, id, name, "0");
    // The entry starts at the head start, and PlayerRaceResult::update grows it from there.
    e->distance = distance;
    e->isNpc = true;
    createRankPlayerAvator(e, NpcAvatar[i]);
    rider.setActive(true);
    // The identity is used up only now, after the last throw, so a failed creation costs none.
    // Erasing the same position from both lists keeps the remaining avatars and names paired.
    NpcAvatar.erase(NpcAvatar.begin() + std::ptrdiff_t(i));
    if (i < NpcName.size()) NpcName.erase(NpcName.begin() + std::ptrdiff_t(i));
}

void FreeMotionInit::ClearSpeedZeroPlayer() {
    if (!realPlayerBox) return;
    // Counted before the removals below, so it includes the riders about to go.
    realPlayerCount = int(realPlayerBox->childCount());
    // One walk each over riders, rank entries and ids, however many go: a removal per rider
    // over every entry grew with the square of the room. Removals take effect after the walk,
    // so every rider present now is looked at once. A remote rider silent for a whole period
    // goes too: the room lost it (a restart), and its last speed would carry it on for good.
    const double now = world().time();
    std::unordered_set<std::string> cleared;
    for (std::size_t i = 0; i < realPlayerBox->childCount(); ++i) {
        engine::Object* o = realPlayerBox->child(i);
        auto* pc = o->get<FreeMotionPlayerCtrl>();
        if (!pc || o->gone()) continue;
        // Pace riders send no reports, so only remote riders can be silent; a pace rider goes only
        // when its speed is 0.
        const bool silent = !pc->isNpc && now - pc->lastHeard >= kCleanUpPeriod;
        if (pc->userSpeed != 0 && !silent) continue;
        world().destroy(o);
        world().log().log((pc->userSpeed == 0 ? "cleared stopped rider " : "cleared silent rider ") + pc->socketId);
        if (PlayerSocketId.contains(pc->socketId)) cleared.insert(pc->socketId);
    }
    if (cleared.empty()) return;
    if (auto* bm = BroadMessage::Instance) bm->destroyPlayers(cleared);
    // With its id dropped, a cleared rider that reports again can be created afresh.
    PlayerSocketId.erase_if([&cleared](const std::string& id) { return cleared.contains(id); });
}

// Fills the world with up to 60 ambient riders, which get no name tag, socket id or rank entry.
void FreeMotionInit::InstantiationOfNpc() {
    if (!NPCBox) return;
    for (int k = 0; k < 60; ++k) {
        const std::size_t route = std::size_t(rng_.range(0, 4));
        const std::size_t coat = std::size_t(rng_.range(0, 4));
        // The ambient riders are bike riders in every world.
        const engine::Object* look = templateOf(session::riderKind(0));
        // A missing template, or a draw beyond the loaded routes or outfits, ends the whole
        // filling; riders already placed stay.
        if (!look || route >= Paths.size() || coat >= Coats.size()) return;
        engine::Object& rider = world().instantiate(*look, NPCBox);
        rider.setLocalPosition({});
        dress(rider, Coats[coat]);
        place(rider, Paths[route], rng_.range(0, 150));
        auto* pc = rider.get<FreeMotionPlayerCtrl>();
        if (pc) {
            pc->isNpc = true;
            pc->userSpeed = FreeMotionPlayerCtrl::kNpcSpeed;
        }
        // Drawn from the world's generator rather than rng_, and drawn even without a controller,
        // so each rider placed advances that sequence by one draw.
        float v = world().random().range(6.0f, 14.0f);
        if (pc) pc->setSpeed(v);
    }
}

} // namespace freeride
