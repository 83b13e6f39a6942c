#pragma once
// Requests to the room server over the one link; nothing goes out while there is no link.
#include <nlohmann/json.hpp>

#include <string_view>

namespace pk {

void emitToRoom(std::string_view event, const nlohmann::ordered_json& payload);
void closeRoomConnection();

} // namespace pk
