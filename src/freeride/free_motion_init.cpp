/*
 * Runs the user's side of the free ride: it joins the room in awake(), adds computer riders in
 * start(), and builds the own rider when gameModelStart() is called. That first call also makes
 * the own rank entry, announces the rider and starts the repeating reports. Once Mycharacter is
 * set, a further call counts as a reconnect and goes to takeNewId(), which keeps rider, entry and
 * timers and changes only the connection id. Between roomLost() and either of these paths
 * roomKnowsMe_ is false, and the chat input holds its lines meanwhile.
 */
#include "freeride/free_motion_init.hpp"

#include "audio/music_manager.hpp"
#include "engine/core/assert.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "freeride/barrage_input_ctrl.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "freeride/outfit.hpp"
#include "freeride/player_race_result.hpp"
#include "race/race_init.hpp"
#include "race/rider_tag.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/app_to_orvo.hpp"
#include "session/process_records.hpp"
#include "session/rider_kinds.hpp"

#include <algorithm>
#include <cmath>

namespace freeride {

using session::ConfigP;
using session::RaceConfig;

using engine::kBlack;
using engine::kWhite;

void FreeMotionInit::awake() {
    // Set before connecting; the announcement and the chat lines both carry this room name.
    RaceConfig::roomName = std::string(session::freeRideRoomName(ConfigP::loadSceneName));
    room::RaceSocketCtrl::ensure(world()).ConnectSocket();
    RaceConfig::raceIsStart = true;
    // The name and avatar lists come from a newly built ConfigP, which is discarded here, so they
    // can be moved out of it.
    session::ConfigP fresh;
    NpcName = std::move(fresh.NetNPCNames);
    NpcAvatar = std::move(fresh.NetNPCAvatar);
    // The frame number is part of the stream name, such as "FreeMotionInit@0" on frame 0. The same
    // world seed and frame repeat the same draws, while a ride begun on another frame uses another
    // stream.
    rng_ = world().makeRng("FreeMotionInit@" + std::to_string(world().frameCount()));
}

void FreeMotionInit::start() {
    // What the scene builder hands over: a template per rider kind, the four routes a
    // "playerPath" names, and the outfits of every kind.
    RIDE_ASSERT(PlayerTemplates.size() == session::allRiderKinds().size());
    // createOwnRider() draws its route index with range(0, 4), so this count and that range must
    // change together.
    RIDE_ASSERT(Paths.size() == 4);
    // A kind uses four outfits in a row from outfitFrom: a kind starting at 4 needs at least 8
    // entries in Coats.
    RIDE_ASSERT(std::all_of(session::allRiderKinds().begin(), session::allRiderKinds().end(),
                            [this](const session::RiderKind& k) { return k.outfitFrom + 4 <= Coats.size(); }));
    Instance = this;
    FreeRideTarget::Instance = this;
    if (auto* mm = audio::MusicManager::Instance) {
        mm->setArrowActive(true);
        mm->playBgMusic();
    }
    beginCreateNpc(rng_.range(10, 22), 25.8f);
}

void FreeMotionInit::onDestroy() {
    // The pointers are cleared only if they still name this object, so a successor that has
    // already registered is left in place.
    if (Instance == this) Instance = nullptr;
    if (FreeRideTarget::Instance == this) FreeRideTarget::Instance = nullptr;
}

void FreeMotionInit::fixedUpdate() {
    if (!Mycharacter || !RaceConfig::raceIsStart) return;
    // Upright whatever the route's slope.
    engine::Vec3 e = engine::toEuler(Mycharacter->rotation());
    // Only the turn about the vertical axis is kept: angles of (12, 90, 3) become (0, 90, 0).
    Mycharacter->setRotation(engine::fromEuler({0, e.y, 0}));
}

void FreeMotionInit::gameModelStart() {
    if (RaceConfig::RaceModel != 0) return;
    // The reconnect path leaves here, so the timers below are started once per ride and reports
    // are not doubled.
    if (Mycharacter) return takeNewId();
    if (auto* b = session::AppToOrvo::Instance) b->tellBegin();
    ownIds_.push_back(RaceConfig::socketId);
    roomKnowsMe_ = true;
    // Must come before the held chat lines go out, because it announces the rider to the room.
    createOwnRider();
    if (auto* chat = BarrageInputCtrl::Instance) chat->sendHeldLines();   // said while the room was not answering
    if (auto* ui = FreeMotionUICtrl::Instance) {
        ui->beginTimeing();
        // A ride ridden before the room answered started with its first reading.
        if (ui->StartTime.empty()) ui->StartTime = race::Init::obtainDateNow();
    }
    if (RankPanelParent) RankPanelParent->setActive(true);
    // The first report comes after 2 seconds, then one every 1.2 seconds.
    repeat(2, 1.2, [this] { sendMyPositon(); });
    repeat(2, 1, [this] { RankInfoUpdate(); });
    repeat(kCleanUpFirst, kCleanUpPeriod, [this] { ClearSpeedZeroPlayer(); });
}

// A reconnect: the room named this connection's id. The ride goes on with the same rider,
// entry and tasks; the own entry takes the id, and a copy of the own rider that a list made
// under it before it was known goes. The rider is announced again, and reports go on.
void FreeMotionInit::takeNewId() {
    const std::string& id = RaceConfig::socketId;
    roomKnowsMe_ = true;
    // With an unchanged id the lists and the own entry are already right, and only the
    // announcement and the held lines remain to be done.
    if (id != ownSocketId_) {
        world().log().log("room id changed from " + ownSocketId_ + " to " + id + "; announcing again");
        if (!isOwnId(id)) {
            // The list is bounded: at kMaxOwnIds the oldest id is forgotten before the new one is
            // added.
            if (ownIds_.size() >= kMaxOwnIds) ownIds_.erase(ownIds_.begin());
            ownIds_.push_back(id);
        }
        if (auto it = remotes_.find(std::string_view(id)); it != remotes_.end()) {
            world().log().log("the rider listed as " + id + " was this ride itself; its copy goes");
            // Destruction is deferred to the end of the frame, so both objects stay valid while
            // this runs.
            if (it->second.rider) world().destroy(&it->second.rider->object());
            if (it->second.entry) world().destroy(&it->second.entry->object());
        }
        PlayerSocketId.erase(id);
        // Entries are looked up by socketId, so the own entry must follow the change or searches
        // for the new id would miss it.
        if (ownEntry_) ownEntry_->socketId = id;
        ownSocketId_ = id;
    }
    announce();
    if (auto* chat = BarrageInputCtrl::Instance) chat->sendHeldLines();   // after the announce: the room knows the sender
}

// Matches earlier ids of this ride as well as the current one, so a name from before a reconnect
// is still recognised as the user's own.
bool FreeMotionInit::isOwnId(std::string_view id) const {
    return std::find(ownIds_.begin(), ownIds_.end(), id) != ownIds_.end();
}

// Until the room names the new connection's id, a report would put the own rider in its list
// under an id this ride cannot know yet.
void FreeMotionInit::roomLost() { roomKnowsMe_ = false; }

void FreeMotionInit::createOwnRider() {
    const int a = rng_.range(0, 4);
    // One draw picks both route and outfit. It is kept in RaceConfig because announce() sends it
    // as "playerPath", also after a reconnect, so the room is told the same route again.
    RaceConfig::coatsIndex = a;
    const session::RiderKind& kind = session::riderKind(RaceConfig::GameModel);
    const engine::Object* look = templateOf(kind);
    if (!look) throw std::runtime_error("the free ride has no rider template " + std::string(kind.templatePath));
    // Template, route and outfit are checked before anything is made, so a failure here leaves no
    // half-built rider and the waiting camera still on.
    if (std::size_t(a) >= Paths.size() || std::size_t(a) >= Coats.size()) throw std::runtime_error("the free ride lacks route or outfit " + std::to_string(a));
    if (waitingCamera) waitingCamera->setActive(false);
    engine::Object& me = world().instantiate(*look);
    me.setLocalPosition({});
    me.setLocalRotation({});
    // From here on fixedUpdate() keeps the rider upright and gameModelStart() treats a further
    // call as a reconnect.
    Mycharacter = &me;
    dress(me, Coats[std::size_t(a)]);
    if (auto* f = me.get<engine::PathFollower>()) {
        f->path = Paths[std::size_t(a)];
        f->startPoint = 0;
    }
    auto* pc = me.get<FreeMotionPlayerCtrl>();
    if (pc) {
        pc->isPlayer = true;
        pc->setSpeed(0);   // the user has not pedalled yet
    }
    race::setNameTag(me, ConfigP::nickName);
    if (engine::Object* cam = me.findChild("Camera")) {
        cam->setActive(true);
        // The rider's camera takes over from the waiting one. A search by tag sees active objects
        // only, so the camera needs both the activation and the tag.
        cam->tag = "MainCamera";
    }
    if (auto* m = me.get<engine::MinimapMarker>()) {
        m->kind = 1;
        m->on = true;
    }
    // takeNewId() compares against this copy, since RaceConfig::socketId will already hold the new
    // id by then.
    ownSocketId_ = RaceConfig::socketId;
    InstantiationOfMyRankItem(RaceConfig::socketId, ConfigP::nickName, ConfigP::avatar, ConfigP::watchType, "0");
    announce();
    // The picture arrives later and finds the rider by object id, so the ride does not wait for
    // the download.
    createPlayerAvator(Mycharacter, ConfigP::avatar);
}

const engine::Object* FreeMotionInit::templateOf(const session::RiderKind& kind) const {
    const std::size_t i = session::indexOf(kind);
    // A kind without a template gives null, which createOwnRider() turns into an exception naming
    // the template path.
    return i < PlayerTemplates.size() ? PlayerTemplates[i] : nullptr;
}

void FreeMotionInit::announce() {
    auto* link = room::RaceSocketCtrl::Instance;
    if (!link) return;
    nlohmann::ordered_json p;
    p["currentPoint"] = "0";
    // Numbers travel as text here: route 2 is sent as "2".
    p["playerPath"] = std::to_string(RaceConfig::coatsIndex);
    p["socketId"] = RaceConfig::socketId;
    p["nickName"] = ConfigP::nickName;
    p["avator"] = ConfigP::avatar;
    p["room"] = RaceConfig::roomName;
    p["watchType"] = ConfigP::watchType;
    p["gameModel"] = std::to_string(RaceConfig::GameModel);
    link->emit("otherInRoomModel_0", p);
}

engine::Object& FreeMotionInit::makeRankEntry() {
    if (!RankItem || !RankContent) throw std::runtime_error("the free ride has no rank entry template");
    engine::Object& e = world().instantiate(*RankItem, RankContent);
    // Puts the new entry behind those already in the list.
    e.setAsLastSibling();
    return e;
}

void FreeMotionInit::InstantiationOfMyRankItem(const std::string& socketId, const std::string& nickName,
                                               const std::string& avator, const std::string& watchType, const std::string& dis) {
    engine::Object& o = makeRankEntry();
    auto* e = o.get<PlayerRaceResult>();
    if (!e) throw std::runtime_error("the rank entry template has no PlayerRaceResult");
    e->isOwn = true;
    // Kept so that takeNewId() can relabel this entry after a reconnect instead of making a second
    // one.
    ownEntry_ = e;
    if (e->background) e->background->color = kWhite;
    e->socketId = socketId;
    e->watchType = watchType;
    if (e->nickName) {
        e->nickName->text = nickName;
        e->nickName->color = kBlack;
    }
    if (e->userDistance) {
        e->userDistance->color = kBlack;
        e->userDistance->text = dis;
    }
    if (e->index) e->index->color = kBlack;
    createRankPlayerAvator(e, avator);
}

// Walks the list and returns the first live entry with this id, or null. An entry destroyed this
// frame is still a child until the frame ends, so gone() is tested to let a replacement with the
// same id be found.
PlayerRaceResult* FreeMotionInit::entryOf(const std::string& socketId) const {
    if (!RankContent) return nullptr;
    for (std::size_t i = 0; i < RankContent->childCount(); ++i)
        if (auto* e = RankContent->child(i)->get<PlayerRaceResult>(); e && e->socketId == socketId && !RankContent->child(i)->gone())
            return e;
    return nullptr;
}

} // namespace freeride

namespace freeride {

void FreeMotionInit::beginCreateNpcText(std::string_view args) {
    // "<count>,<largest start distance>"
    auto f = engine::text::split(args, ',');
    auto n = engine::text::parseInt(engine::text::trim(f[0]));
    // The distance is optional: "12,25.8" gives 12 riders and 25.8, while "12" alone gives a
    // distance of 0.
    auto d = f.size() > 1 ? engine::text::parseFloat(engine::text::trim(f[1])) : std::optional<float>(0);
    // The finite test is needed beside the sign test, because NaN < 0 is false and NaN would
    // otherwise pass.
    if (!n || *n < 0 || *n > 100 || !d || !std::isfinite(*d) || *d < 0)
        throw std::invalid_argument("beginCreateNpc takes '<count 0 to 100>,<distance>', not '" + std::string(args) + "'");
    beginCreateNpc(int(*n), *d);
}

std::span<const engine::Operation> FreeMotionInit::operations() const {
    using engine::op;
    // Static, because the returned span only points at the table and must outlive the call.
    static constexpr engine::Operation ops[] = {
        op<&FreeMotionInit::gameModelStart>("gameModelStart"),
        op<&FreeMotionInit::beginCreateNpcText>("beginCreateNpc"),
        op<&FreeMotionInit::ClearSpeedZeroPlayer>("ClearSpeedZeroPlayer"),
        op<&FreeMotionInit::InstantiationOfNpc>("InstantiationOfNpc"),
        op<&FreeMotionInit::sendMyPositon>("sendMyPositon"),
        op<&FreeMotionInit::RankInfoUpdate>("RankInfoUpdate"),
    };
    return ops;
}

std::span<const engine::Field> FreeMotionInit::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&FreeMotionInit::selfRank>("selfRank"),
        field<&FreeMotionInit::rankCount>("rankCount"),
        field<&FreeMotionInit::realPlayerCount>("realPlayerCount"),
        engine::fieldOf<FreeMotionInit>("PlayerSocketId", [](const FreeMotionInit& self) { return engine::text::join(self.PlayerSocketId.list()); }),
        engine::field<&FreeMotionInit::rankNames>("rankNames"),
        engine::field<&FreeMotionInit::remoteSpeeds>("remoteSpeeds"),
        engine::fieldOf<FreeMotionInit>("identitiesLeft", [](const FreeMotionInit& self) { return engine::fieldText(unsigned(self.NpcAvatar.size())); }),
        engine::fieldOf<FreeMotionInit>("riders", [](const FreeMotionInit& self) {
             // Counts the children of the box, including those waiting for destruction at the end
             // of the frame. The own rider is instantiated without a parent and so is not placed
             // in it.
             auto* box = self.realPlayerBox;
             return engine::fieldText(unsigned(box ? box->childCount() : 0));
         }),
        engine::fieldOf<FreeMotionInit>("ownRider", [](const FreeMotionInit& self) { auto* m = self.Mycharacter; return m ? m->name : std::string(); }),
    };
    return fs;
}

} // namespace freeride
