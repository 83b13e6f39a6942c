#pragma once
// One head-to-head room button of the lobby: coloured by the room's latest state; a tap asks
// the server for admission whatever the colour.
#include "engine/world/behaviour.hpp"
#include "room/room_targets.hpp"

#include <string>

namespace pk {

// How long a room tap waits for the server's answer to the last one before it asks anyway. The
// answer takes one round trip; five seconds is far beyond that on any link that still works, and
// short enough that a user who taps again after a lost answer is not kept out for long.
inline constexpr double kAdmissionWait = 5.0;

class lobbyRoomItem : public engine::Behaviour {
public:
    inline static lobbyRoomItem* Instance = nullptr;

    std::string roomName;
    int roomCount = 0;
    bool canJoin = true;

    void changeBtnColor(const room::Json& data);
    void isCanjoinRoom();

    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "lobbyRoomItem"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    void changeBtnColorText(std::string_view json);
};

} // namespace pk
