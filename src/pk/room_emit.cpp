/*
 * Passes events and the close request on to the race socket, and does nothing when there is no
 * socket instance.
 */
#include "pk/room_emit.hpp"

#include "room/race_socket_ctrl.hpp"

namespace pk {

void emitToRoom(std::string_view event, const nlohmann::ordered_json& payload) {
    if (auto* link = room::RaceSocketCtrl::Instance) link->emit(event, payload);
}

void closeRoomConnection() {
    if (auto* link = room::RaceSocketCtrl::Instance) link->close();
}

} // namespace pk
