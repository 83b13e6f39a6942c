#include "pk/app_loading.hpp"

#include "pk/room_emit.hpp"
#include "session/process_records.hpp"
#include "session/rider_kinds.hpp"

namespace pk {

void AppLoading::awake() {
    // The free ride opens a connection of its own; the lobby's would keep the user listed in
    // a head-to-head room.
    closeRoomConnection();
    session::ConfigP::loadSceneName = std::string(session::riderKind(session::RaceConfig::GameModel).scene);
}

} // namespace pk
