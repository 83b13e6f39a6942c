/*
 * Gathers the own rider's state from its path follower, the screen labels and the session records
 * into one reused report, then emits it to the room as JSON. A missing follower or label gives
 * "0", so the report keeps its full set of members.
 */
#include "freeride/free_motion_init.hpp"

#include "engine/path/path_follower.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/process_records.hpp"

namespace freeride {

using session::ConfigP;
using session::RaceConfig;

// The own rider's position, speed and distance for the room, every 1.2 s.

void FreeMotionInit::sendMyPositon() {
    if (!Mycharacter) return;
    auto* ui = FreeMotionUICtrl::Instance;
    sendPlayerTransformInfo(Mycharacter, ui && ui->playerSpeed ? ui->playerSpeed->text : "0");
}

void FreeMotionInit::sendPlayerTransformInfo(engine::Object* g, const std::string& speed) {
    auto* f = g ? g->get<engine::PathFollower>() : nullptr;
    auto* ui = FreeMotionUICtrl::Instance;
    // The distance goes out as this rider's label shows it, in the rider's own unit; watchType
    // travels along so that a receiver can convert it, as changePanelInfo does.
    report_.set("currentPoint", std::to_string(f ? f->currentPoint() : 0))
        .set("speed", speed)
        .set("playerPath", std::to_string(RaceConfig::coatsIndex))
        .set("distance", ui && ui->distance ? std::string_view(ui->distance->text) : "0")
        .set("room", RaceConfig::roomName)
        .set("nickName", ConfigP::nickName)
        .set("avator", ConfigP::avatar)
        .set("gameModel", std::to_string(RaceConfig::GameModel))
        .set("watchType", ConfigP::watchType);
    if (auto* bm = BroadMessage::Instance) bm->changeMePanelInfo(RaceConfig::socketId);
    if (auto* link = room::RaceSocketCtrl::Instance) link->emit("sendPlayerTransform", report_.json());
}

} // namespace freeride
