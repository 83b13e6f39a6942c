/*
 * Looks a socket id up by exact match, front to back; an empty list knows nobody.
 */
#include "room/room_targets.hpp"

#include <algorithm>

namespace room {

bool FreeRideTarget::knows(const std::string& id) const {
    return std::find(PlayerSocketId.begin(), PlayerSocketId.end(), id) != PlayerSocketId.end();
}

} // namespace room
