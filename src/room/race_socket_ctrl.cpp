#include "room/race_socket_ctrl.hpp"

#include "engine/net/json_text.hpp"
#include "engine/util/text.hpp"
#include "engine/net/socketio_client.hpp"
#include "engine/world/world.hpp"
#include "room/member_view.hpp"
#include "room/room_targets.hpp"
#include "session/process_records.hpp"
#include "session/scene_facts.hpp"

#include <algorithm>

namespace room {

using engine::net::dataList;
using engine::net::memberText;
using session::ConfigP;
using session::RaceConfig;

// The order matters: the client must exist before logTraffic, which dereferences it. The later
// calls on the same world return the existing link untouched.
RaceSocketCtrl& RaceSocketCtrl::ensure(engine::World& w) {
    if (Instance) return *Instance;
    engine::Object& o = w.create("SocketController");
    Instance = &o.add<RaceSocketCtrl>();
    Instance->socketIO = std::make_unique<engine::net::SocketIoClient>(w.mainQueue(), w.log());
    Instance->logTraffic();
    w.keepAcrossScenes(o);
    return *Instance;
}

// Every event name the room sends or is sent goes into the log, in few lines (RoomTrafficLog).
void RaceSocketCtrl::logTraffic() {
    socketIO->onTraffic([this](std::string_view event, bool outgoing, std::size_t bytes) {
        // One event may yield no line or several, as the traffic log decides; the world time
        // passed in is what it dates the event by.
        for (const std::string& line : traffic_.note(event, outgoing, bytes, world().time())) world().log().log(line);
    });
}

void RaceSocketCtrl::onDestroy() {
    socketIO.reset();   // stops the network thread before the world goes
    // The check keeps a link that goes late from clearing the pointer of one that has taken its
    // place.
    if (Instance == this) Instance = nullptr;
}

// A scene whose facts name no endpoint gets the default one, so the result depends on the scene
// name alone and not on the connection's state.
std::string_view RaceSocketCtrl::endpointFor(std::string_view scene) {
    std::string_view endpoint = session::sceneFacts(scene).roomEndpoint;
    return endpoint.empty() ? session::kDefaultRoomEndpoint : endpoint;
}

// The scene name is read at the moment of the call: changing ConfigP::loadSceneName later leaves
// this connection's address as it is until the next call. No separator is put between the base URL
// and the endpoint.
void RaceSocketCtrl::ConnectSocket() {
    socketIO->setAddress(session::Deployed::roomServerBaseUrl + std::string(endpointFor(ConfigP::loadSceneName)));
    socketIO->connect();
    OnAddEvemt();
}

void RaceSocketCtrl::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    // Every member goes out as a JSON string, numbers and booleans included ("0", "false"), in
    // the order written. A payload of strings only (the usual one) goes out as it is.
    ++emitted;
    // An empty object passes this test too and goes out unchanged.
    if (payload.is_object() && std::all_of(payload.begin(), payload.end(), [](const auto& v) { return v.is_string(); }))
        return socketIO->emitOrdered(event, payload);
    // Starting from an object rather than null means a null payload, which has no members to loop
    // over, is sent as {}. With members, {"n": 12, "ok": false} becomes {"n": "12", "ok":
    // "false"}.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const auto& v = *it;
        if (v.is_string()) out[it.key()] = v.get<std::string>();
        else if (v.is_boolean()) out[it.key()] = v.get<bool>() ? "true" : "false";
        else if (v.is_number_integer()) out[it.key()] = std::to_string(v.get<long long>());
        else if (v.is_number()) out[it.key()] = engine::text::number(v.get<double>());
        else out[it.key()] = v.dump();
    }
    socketIO->emitOrdered(event, out);
}

void RaceSocketCtrl::close() { socketIO->close(); }

void RaceSocketCtrl::sendMyInRoombyOneSec() {
    ++requestsSent;
    emit("requstStart", {{"nickName", ConfigP::nickName}});
}

void RaceSocketCtrl::startRequestTimer() {
    // The connect handler comes through here on each connection, so without this a reconnect would
    // leave the earlier timer running with its id lost.
    stopRequestTimer();   // at most one runs
    requstStartTimer = repeat(1, 1, [this] { sendMyInRoombyOneSec(); });
}

void RaceSocketCtrl::stopRequestTimer() {
    if (requstStartTimer) cancelTimer(requstStartTimer);
    // Zero is the mark for "not running" that the timerRunning field reads, and it makes a second
    // stop harmless.
    requstStartTimer = 0;
}

void RaceSocketCtrl::OnAddEvemt() {
    using J = const nlohmann::json&;
    auto& io = *socketIO;
    engine::Log& log = world().log();

    io.on("connect", [this, &log](J) {
        log.log("success");
        goToPkIgnoredLogged_ = false;
        startRequestTimer();
    });
    io.on("mySocketId", [this](J p) {
        RaceConfig::socketId = memberText(p, "socketId");
        if (auto* fr = FreeRideTarget::Instance) fr->gameModelStart();
        stopRequestTimer();
    });
    io.on("socketId", [this](J p) { keepSocketId(memberText(p, "socketId")); });
    io.on("otherInRoomModel_0", [this, &log](J p) {
        auto* fr = FreeRideTarget::Instance;
        if (!fr) return;
        std::string id = memberText(p, "socketId");
        if (fr->isOwnId(id) || id == RaceConfig::socketId || fr->knows(id)) return;
        if (auto why = fr->unusableRecord(p); !why.empty()) {
            if (firstRefusal('a', id)) log.error("otherInRoomModel_0 of '" + id + "' dropped: " + why);
            return;
        }
        fr->PlayerSocketId.push_back(id);
        fr->InstantiationRealPlayer(p);
    });
    io.on("obtainPlayerTransform", [this](nlohmann::json& p) { obtainPlayerTransform(p); });
    io.on("sendMessage", [](J p) {
        auto* screen = FreeRideScreenTarget::Instance;
        if (!screen || screen->dmIsClosed()) return;
        if (auto* chat = ChatTarget::Instance) chat->CreateItem(memberText(p, "nickName") + " : " + memberText(p, "message"));
    });
    io.on("whoLeaveRace", [](J p) {
        std::string id = memberText(p, "socketId");
        auto* fr = FreeRideTarget::Instance;
        if (!fr) return;
        fr->destroyRealPlayers(id);
        if (fr->knows(id))
            if (auto* rank = RankTarget::Instance) rank->destroyPlayer(id);
    });
    io.on("raceWillClose", [this](J) { close(); });
    io.on("pkRoomInfo", [](J p) {
        auto list = dataList(p);
        if (auto* lobby = LobbyTarget::Instance)
            for (auto& room : list) lobby->changeBtnState(room);
    });
    io.on("currentRoomPlayerInfo", [](J p) {
        auto list = dataList(p);
        if (auto* wr = WaitingRoomTarget::Instance)
            for (auto& player : list) wr->InstantiationPlayerSheet(player);
    });
    io.on("pkCanJoin", [](J p) {
        auto* wr = WaitingRoomTarget::Instance;
        if (wr) wr->pendingAdmission.reset();   // answered, whichever way
        if (!engine::net::memberBool(p, "canJoin")) return;
        if (wr) wr->showLobbyRoomPanel();
    });
    io.on("playerJoinRoom", [](J p) {
        if (auto* wr = WaitingRoomTarget::Instance) wr->InstantiationPlayerSheet(p);
    });
    io.on("playerLeaveRoom", [&log](J p) {
        try {
            const session::RideKind kind = session::sceneFacts(ConfigP::loadSceneName).kind;
            if (kind == session::RideKind::Lobby) {
                auto* wr = WaitingRoomTarget::Instance;
                if (wr) wr->currentRoomPlayerCount -= 1;
                if (auto* lobby = LobbyTarget::Instance) lobby->destroySheet(memberText(p, "socketId"));
                // A leave the waiting room did not list (none shown, or a sheet already gone)
                // must not count against the next arrivals: never fewer than the sheets shown.
                if (wr) wr->currentRoomPlayerCount = std::max(wr->currentRoomPlayerCount, wr->sheetsShown());
            }
            if (kind == session::RideKind::HeadToHead)
                if (auto* pk = HeadToHeadTarget::Instance) pk->destroyWhoLeave(memberText(p, "socketId"));
        } catch (const std::exception& e) {
            log.error(std::string("playerLeaveRoom: ") + e.what());
        }
    });
    io.on("joinNpc", [](J p) {
        if (auto* wr = WaitingRoomTarget::Instance) wr->InstantiationPlayerSheet(p);
    });
    io.on("goToPk", [this](J) { goToPk(); });
    io.on("pkRoomUsersInfo", [](J p) {
        auto list = dataList(p);
        if (auto* pk = HeadToHeadTarget::Instance)
            for (auto& participant : list) pk->InstantiationPlayer(participant);
    });
    io.on("pkRoomPlayerUsersInfo", [](J p) {
        auto list = dataList(p);
        if (auto* pk = HeadToHeadTarget::Instance)
            for (auto& participant : list) pk->obtainPlayerReadyState(participant, int(list.size()));
    });
    io.on("gameBegin", [this](J) {
        if (auto* pk = HeadToHeadTarget::Instance) startTask(pk->playCutDownAndBeginGame());
    });
    io.on("changeNpcSpeed", [](J p) {
        if (auto* pk = HeadToHeadTarget::Instance) pk->changeNpcSpeed(p);
    });
    io.on("disconnect", [this, &log](J) {
        log.log("断开");
        if (auto* fr = FreeRideTarget::Instance) fr->roomLost();
        if (auto* wr = WaitingRoomTarget::Instance) wr->pendingAdmission.reset();   // no answer comes now
        for (const std::string& line : traffic_.endWindow(world().time())) log.log(line);
    });
}

// The room's word to start the race is taken only in the lobby's waiting room, where no ride is
// under way, and only once: the scene being left holds nothing to keep. Anywhere else (a free
// ride, the race itself, the loading screen on the way to it) the event is ignored rather than
// the ride ended and the scene changed: leaving a ride's scene discards its journal, and ending
// it here would take the ride from a user who never asked to stop; ignored, the ride goes on
// and its record is made by its own exit. One log line says so per connection and
// per race, however many come.
void RaceSocketCtrl::goToPk() {
    const bool inWaitingRoom = WaitingRoomTarget::Instance &&
                               session::sceneFacts(ConfigP::loadSceneName).kind == session::RideKind::Lobby;
    if (!inWaitingRoom) {
        if (!goToPkIgnoredLogged_)
            world().log().log("goToPk ignored: not in the lobby's waiting room (scene '" + ConfigP::loadSceneName + "')");
        goToPkIgnoredLogged_ = true;
        return;
    }
    goToPkIgnoredLogged_ = false;   // the race is a new place to say it
    ConfigP::loadSceneName = "bikePkRoom";
    world().loadScene("loadingScene");
}

// The head-to-head race keeps the id it was built with: after a reconnect mid-race the room
// names a new one, but the own rider, the owner and the results are the old id's, and the new
// connection is no member of the race's room. The next lobby visit takes the new id.
void RaceSocketCtrl::keepSocketId(const std::string& id) {
    const bool racing = HeadToHeadTarget::Instance && session::sceneFacts(ConfigP::loadSceneName).kind == session::RideKind::HeadToHead;
    if (!racing || id == ConfigP::socketId) {
        ConfigP::socketId = id;
        raceIdKeptLogged_ = false;
        return;
    }
    if (!raceIdKeptLogged_)
        world().log().log("the race keeps its id " + ConfigP::socketId + "; the room's new id " + id + " counts from the next visit");
    raceIdKeptLogged_ = true;
}

void RaceSocketCtrl::obtainPlayerTransform(nlohmann::json& p) {
    auto list = p.is_object() ? p.find("raceDataList") : p.end();
    if (list == p.end() || !list->is_array()) throw std::runtime_error("obtainPlayerTransform without a raceDataList array");
    if (list->empty()) return;
    pacer_.take(std::move(*list), world().time());   // the pacer keeps the list; nothing is copied
    if (pacing_) return;
    pacing_ = true;
    startTask(paceReports());
}

engine::Task RaceSocketCtrl::paceReports() {
    for (;;) {
        pacer_.release(world().time(), [this](const nlohmann::json& entry) { applyEntry(entry); });
        if (!pacer_.waiting()) break;
        co_await engine::nextFrame();
    }
    pacing_ = false;
}

bool RaceSocketCtrl::firstRefusal(char kind, std::string_view id) {
    std::string key(1, kind);
    key += id;
    if (refusalsLogged_.contains(key)) return false;
    if (refusalsLogged_.size() >= 256) refusalsLogged_.clear();   // a room inventing ids: bounded, said again
    refusalsLogged_.insert(std::move(key));
    return true;
}

void RaceSocketCtrl::applyEntry(const nlohmann::json& entry) {
    auto* fr = FreeRideTarget::Instance;
    if (!fr) return;
    try {
        const std::string_view id = memberView(entry, "socketId", idScratch_);
        if (id == RaceConfig::socketId || fr->isOwnId(id)) return;   // the own rider, under any of its ids
        if (fr->knows(id)) {
            if (auto why = fr->unusableReport(entry); !why.empty()) {
                if (firstRefusal('r', id)) world().log().error("position report of '" + std::string(id) + "' dropped: " + why);
            } else if (auto* rank = RankTarget::Instance) {
                rank->changeNetPlayerPosition(entry);
                rank->changePlayerPanelInfo(entry);
            }
            return;
        }
        if (fr->refusesNew(id)) return;   // its next record comes once a place is free
        if (auto why = fr->unusableRecord(entry); !why.empty()) {
            if (firstRefusal('c', id)) world().log().error("position report of '" + std::string(id) + "' dropped: " + why);
            return;
        }
        fr->PlayerSocketId.push_back(std::string(id));
        fr->InstantiationRealPlayer(entry);
    } catch (const std::exception& e) {
        if (firstRefusal('x', "")) world().log().error(std::string("a position list entry was dropped: ") + e.what());
    }
}

std::span<const engine::Operation> RaceSocketCtrl::operations() const {
    using engine::op;
    // Static, because the returned span only points at the array and must outlive the call; the
    // same holds for fields().
    static constexpr engine::Operation ops[] = {
        op<&RaceSocketCtrl::ConnectSocket>("ConnectSocket"),
        op<&RaceSocketCtrl::sendMyInRoombyOneSec>("sendMyInRoombyOneSec"),
        op<&RaceSocketCtrl::close>("close"),
    };
    return ops;
}

std::span<const engine::Field> RaceSocketCtrl::fields() const {
    using engine::field;
    using B = const engine::Behaviour&;
    // The getters that ask the client dereference socketIO, so they may run only between ensure
    // and onDestroy. The casts rely on being handed a RaceSocketCtrl.
    static constexpr engine::Field fs[] = {
        field<&RaceSocketCtrl::i>("i"),
        field<&RaceSocketCtrl::requestsSent>("requestsSent"),
        {"address", [](B b) { return static_cast<const RaceSocketCtrl&>(b).socketIO->address(); }},
        {"connected", [](B b) { return engine::fieldText(static_cast<const RaceSocketCtrl&>(b).socketIO->connected()); }},
        {"handlers", [](B b) { return engine::fieldText(unsigned(static_cast<const RaceSocketCtrl&>(b).socketIO->handlerCount())); }},
        {"droppedEmits", [](B b) { return engine::fieldText((long long)static_cast<const RaceSocketCtrl&>(b).socketIO->droppedEmits()); }},
        {"droppedEvents", [](B b) { return engine::fieldText((long long)static_cast<const RaceSocketCtrl&>(b).socketIO->droppedEvents()); }},
        {"timerRunning", [](B b) { return engine::fieldText(static_cast<const RaceSocketCtrl&>(b).requstStartTimer != 0); }},
    };
    return fs;
}

} // namespace room
