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
    nlohmann::ordered_json p;
    p["currentPoint"] = std::to_string(f ? f->currentPoint() : 0);
    p["speed"] = speed;
    p["playerPath"] = std::to_string(RaceConfig::coatsIndex);
    p["distance"] = ui && ui->distance ? ui->distance->text : "0";
    p["room"] = RaceConfig::roomName;
    p["nickName"] = ConfigP::nickName;
    p["avator"] = ConfigP::avatar;
    p["gameModel"] = std::to_string(RaceConfig::GameModel);
    p["watchType"] = ConfigP::watchType;
    if (auto* bm = BroadMessage::Instance) bm->changeMePanelInfo(RaceConfig::socketId);
    if (auto* link = room::RaceSocketCtrl::Instance) link->emit("sendPlayerTransform", p);
}

} // namespace freeride
