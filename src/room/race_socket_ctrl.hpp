#pragma once
// The one link to the room server for the whole run: picks the endpoint from the scene being
// opened, registers one handler per inbound event on every connection, and asks a free-ride
// room to start once a second until it answers.
#include "engine/world/behaviour.hpp"
#include "room/position_pacer.hpp"
#include "room/room_traffic_log.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace engine { class World; namespace net { class SocketIoClient; } }

namespace room {

class RaceSocketCtrl : public engine::Behaviour {
public:
    inline static RaceSocketCtrl* Instance = nullptr;
    // Creates the link on first use ("SocketController", surviving scene changes).
    static RaceSocketCtrl& ensure(engine::World& w);

    std::unique_ptr<engine::net::SocketIoClient> socketIO;
    std::string i = "ss";

    static std::string_view endpointFor(std::string_view loadSceneName);
    void ConnectSocket();
    void OnAddEvemt();
    void sendMyInRoombyOneSec();
    // Emits an event whose members are all strings, in the order given.
    void emit(std::string_view event, const nlohmann::ordered_json& payload);
    void close();
    // The room starts the head-to-head race ("goToPk").
    void goToPk();
    // The room's position list, as its handler hands it on: the entries are spread over the
    // frames of the next second (PositionPacer).
    void obtainPlayerTransform(nlohmann::json& payload);
    std::size_t waitingEntries() const { return pacer_.waitingEntries(); }
    // One entry of a position list, when its time has come: the rider created, updated or
    // refused (the own entry, under any of the ride's ids, is passed over).
    void applyEntry(const nlohmann::json& entry);

    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "RaceSocketCtrl"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

    std::uint64_t requstStartTimer = 0;   // 0 when not running
    int requestsSent = 0;                 // "requstStart" emits so far
    std::uint64_t emitted = 0;            // events handed to the link so far

private:
    void logTraffic();
    void startRequestTimer();
    void stopRequestTimer();
    engine::Task paceReports();
    // One log line per rider and kind of refusal: a peer that keeps sending what cannot be
    // used would otherwise write a line every report.
    bool firstRefusal(char kind, std::string_view id);
    void keepSocketId(const std::string& id);
    RoomTrafficLog traffic_;
    PositionPacer pacer_;
    bool pacing_ = false;                // the pacing task runs
    std::string idScratch_;              // an id that came as a number, read into kept room
    std::unordered_set<std::string> refusalsLogged_;
    bool goToPkIgnoredLogged_ = false;   // this connection has said it ignores "goToPk"
    bool raceIdKeptLogged_ = false;      // this race has said it keeps its id
};

} // namespace room
