#include "pk/app_loading.hpp"

#include "pk/room_emit.hpp"
#include "session/process_records.hpp"

namespace pk {

void AppLoading::awake() {
    // The free ride opens a connection of its own; the lobby's would keep the user listed in
    // a head-to-head room.
    closeRoomConnection();
    session::ConfigP::loadSceneName = session::RaceConfig::GameModel == 1 ? "boatRoom" : "bikeRoom";
}

} // namespace pk
