#include "freeride/free_motion_init.hpp"

#include "engine/path/path_follower.hpp"
#include "engine/util/text.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/process_records.hpp"
#include "session/telemetry.hpp"

#include <algorithm>

namespace freeride {

using session::ConfigP;
using session::RaceConfig;

// The own rider's position, speed and distance for the room, every 1.2 s.

void FreeMotionInit::sendMyPositon() {
    if (!Mycharacter || !roomKnowsMe_) return;
    auto* ui = FreeMotionUICtrl::Instance;
    const std::string& shown = ui && ui->playerSpeed ? ui->playerSpeed->text : std::string("0");
    // The others move this rider at the speed reported; the room passes on 0 to 1000 only, and
    // the own rider moves at most at a reading's bound: what is sent is what the rider rides.
    auto v = engine::text::parseFloat(engine::text::trim(shown));
    if (v && *v >= 0 && *v <= session::kMaxReadingSpeed) return sendPlayerTransformInfo(Mycharacter, shown);
    sendPlayerTransformInfo(Mycharacter, engine::text::number7(v ? std::clamp(*v, 0.0f, session::kMaxReadingSpeed) : 0.0f));
}

void FreeMotionInit::sendPlayerTransformInfo(engine::Object* g, const std::string& speed) {
    auto* f = g ? g->get<engine::PathFollower>() : nullptr;
    auto* ui = FreeMotionUICtrl::Instance;
    report_.set("currentPoint", std::to_string(f ? f->currentPoint() : 0))
        .set("speed", speed)
        .set("playerPath", std::to_string(RaceConfig::coatsIndex))
        .set("distance", ui && ui->distance ? std::string_view(ui->distance->text) : "0")
        .set("room", RaceConfig::roomName)
        .set("nickName", ConfigP::nickName)
        .set("avator", ConfigP::avatar)
        .set("gameModel", std::to_string(RaceConfig::GameModel))
        .set("watchType", ConfigP::watchType);
    // The own entry's update failing (a label that holds no number) must not stop the report.
    if (auto* bm = BroadMessage::Instance) world().guarded("the own rank entry", [bm] { bm->changeMePanelInfo(RaceConfig::socketId); });
    if (auto* link = room::RaceSocketCtrl::Instance) link->emit("sendPlayerTransform", report_.json());
}

} // namespace freeride
