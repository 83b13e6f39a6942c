#pragma once
// The one link to the room server for the whole run: picks the endpoint from the scene being
// opened, registers one handler per inbound event on every connection, and asks a free-ride
// room to start once a second until it answers.
#include "engine/world/behaviour.hpp"
#include "room/room_traffic_log.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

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
    engine::Task DelayInstantiate(nlohmann::json raceDataList);
    RoomTrafficLog traffic_;
    bool goToPkIgnoredLogged_ = false;   // this connection has said it ignores "goToPk"
};

} // namespace room
