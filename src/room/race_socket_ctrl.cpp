#include "room/race_socket_ctrl.hpp"

#include "engine/net/json_text.hpp"
#include "engine/util/text.hpp"
#include "engine/net/socketio_client.hpp"
#include "engine/world/world.hpp"
#include "room/room_targets.hpp"
#include "session/process_records.hpp"
#include "session/scene_facts.hpp"

#include <algorithm>

namespace room {

using engine::net::dataList;
using engine::net::memberText;
using session::ConfigP;
using session::RaceConfig;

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
        for (const std::string& line : traffic_.note(event, outgoing, bytes, world().time())) world().log().log(line);
    });
}

void RaceSocketCtrl::onDestroy() {
    socketIO.reset();   // stops the network thread before the world goes
    if (Instance == this) Instance = nullptr;
}

std::string_view RaceSocketCtrl::endpointFor(std::string_view scene) {
    std::string_view endpoint = session::sceneFacts(scene).roomEndpoint;
    return endpoint.empty() ? session::kDefaultRoomEndpoint : endpoint;
}

void RaceSocketCtrl::ConnectSocket() {
    socketIO->setAddress(session::Deployed::roomServerBaseUrl + std::string(endpointFor(ConfigP::loadSceneName)));
    socketIO->connect();
    OnAddEvemt();
}

void RaceSocketCtrl::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    // Every member goes out as a JSON string, numbers and booleans included ("0", "false"), in
    // the order written. A payload of strings only (the usual one) goes out as it is.
    ++emitted;
    if (payload.is_object() && std::all_of(payload.begin(), payload.end(), [](const auto& v) { return v.is_string(); }))
        return socketIO->emitOrdered(event, payload);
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
    stopRequestTimer();   // at most one runs
    requstStartTimer = repeat(1, 1, [this] { sendMyInRoombyOneSec(); });
}

void RaceSocketCtrl::stopRequestTimer() {
    if (requstStartTimer) cancelTimer(requstStartTimer);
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
    io.on("socketId", [](J p) { ConfigP::socketId = memberText(p, "socketId"); });
    io.on("otherInRoomModel_0", [&log](J p) {
        auto* fr = FreeRideTarget::Instance;
        if (!fr) return;
        std::string id = memberText(p, "socketId");
        if (fr->knows(id)) return;
        if (auto why = fr->unusableRecord(p); !why.empty()) return log.error("otherInRoomModel_0 of '" + id + "' dropped: " + why);
        fr->PlayerSocketId.push_back(id);
        fr->InstantiationRealPlayer(p);
    });
    io.on("obtainPlayerTransform", [this](nlohmann::json& p) {
        auto list = p.is_object() ? p.find("raceDataList") : p.end();
        if (list == p.end() || !list->is_array())
            throw std::runtime_error("obtainPlayerTransform without a raceDataList array");
        if (list->empty()) return;
        startTask(DelayInstantiate(std::move(*list)));   // the task keeps the list; nothing is copied
    });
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
                if (auto* wr = WaitingRoomTarget::Instance) wr->currentRoomPlayerCount -= 1;
                if (auto* lobby = LobbyTarget::Instance) lobby->destroySheet(memberText(p, "socketId"));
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

engine::Task RaceSocketCtrl::DelayInstantiate(nlohmann::json list) {
    for (std::size_t index = 0; index < list.size(); ++index) {
        const auto& entry = list[index];
        std::string id = memberText(entry, "socketId");
        if (id == RaceConfig::socketId) continue;   // the own rider costs no wait
        auto* fr = FreeRideTarget::Instance;
        if (fr && fr->knows(id)) {
            if (auto why = fr->unusableReport(entry); !why.empty()) {
                world().log().error("position report of '" + id + "' dropped: " + why);
            } else if (auto* rank = RankTarget::Instance) {
                rank->changeNetPlayerPosition(entry);
                rank->changePlayerPanelInfo(entry);
            }
        } else if (fr) {
            if (auto why = fr->unusableRecord(entry); !why.empty()) {
                world().log().error("position report of '" + id + "' dropped: " + why);
            } else {
                fr->PlayerSocketId.push_back(id);
                fr->InstantiationRealPlayer(entry);
            }
        }
        co_await engine::wait(0.2);
    }
}

std::span<const engine::Operation> RaceSocketCtrl::operations() const {
    using engine::op;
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
