#include "freeride/broad_message.hpp"

#include "engine/net/json_text.hpp"
#include "engine/world/world.hpp"
#include "engine/util/text.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/player_race_result.hpp"
#include "room/member_view.hpp"

namespace freeride {

// A report's rider and entry are found by id through the controller's index: a walk of the
// boxes per entry grew with the square of the room. The members are read in place, so a
// report of a known rider builds no string, however long its id.
void BroadMessage::changeNetPlayerPosition(const room::Json& data) {
    if (!NetRealPlayerBox) return;
    try {
        const std::string_view id = room::memberView(data, "socketId", scratch_);
        auto* init = FreeMotionInit::Instance;
        const auto* r = init ? init->remoteOf(id) : nullptr;
        if (!r || !r->rider) return;
        const std::string_view speed = room::memberView(data, "speed", scratch_);
        auto v = engine::text::parseFloat(engine::text::trim(speed));
        if (!v) throw std::runtime_error("speed '" + std::string(speed) + "' is not a number");
        r->rider->takeSpeed(*v, world().time());
    } catch (const std::exception& e) {
        world().log().error(std::string("changeNetPlayerPosition: ") + e.what());
    }
}

void BroadMessage::changePlayerPanelInfo(const room::Json& data) {
    if (!RankPanelBox) return;
    try {
        const std::string_view id = room::memberView(data, "socketId", scratch_);
        auto* init = FreeMotionInit::Instance;
        const auto* r = init ? init->remoteOf(id) : nullptr;
        if (!r || !r->entry) return;
        const std::string_view distance = room::memberView(data, "distance", scratch_);
        auto v = engine::text::parseFloat(engine::text::trim(distance));
        if (!v) throw std::runtime_error("distance '" + std::string(distance) + "' is not a number");
        std::string_view units;
        if (data.is_object() && data.contains("watchType")) units = room::memberView(data, "watchType", scratch_);
        r->entry->takeDistance(*v, units);
    } catch (const std::exception& e) {
        world().log().error(std::string("changePlayerPanelInfo: ") + e.what());
    }
}

void BroadMessage::changeMePanelInfo(std::string_view id) {
    if (RankPanelBox) world().broadcast(*RankPanelBox, "changeMeInfo", id);
}

// The entries are the box's children: one look at each, rather than a message to every
// widget of every entry.
void BroadMessage::destroyPlayer(const std::string& socketId) {
    if (!RankPanelBox) return;
    for (std::size_t i = 0; i < RankPanelBox->childCount(); ++i)
        if (auto* e = RankPanelBox->child(i)->get<PlayerRaceResult>(); e && e->socketId == socketId) e->distroyMyRankPanel(socketId);
}

void BroadMessage::destroyPlayers(const std::unordered_set<std::string>& socketIds) {
    if (!RankPanelBox || socketIds.empty()) return;
    for (std::size_t i = 0; i < RankPanelBox->childCount(); ++i)
        if (auto* e = RankPanelBox->child(i)->get<PlayerRaceResult>(); e && socketIds.contains(e->socketId)) e->distroyMyRankPanel(e->socketId);
}

void BroadMessage::showClickPlayer(std::string_view id) {
    if (!NetRealPlayerBox) return;
    for (std::size_t i = 0; i < NetRealPlayerBox->childCount(); ++i)
        if (auto* pc = NetRealPlayerBox->child(i)->get<FreeMotionPlayerCtrl>(); pc && pc->socketId == id) pc->showMeCamera(id);
}

std::span<const engine::Operation> BroadMessage::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&BroadMessage::changeMePanelInfo>("changeMePanelInfo"),
        op<&BroadMessage::destroyPlayerText>("destroyPlayer"),
        op<&BroadMessage::showClickPlayer>("showClickPlayer"),
    };
    return ops;
}

} // namespace freeride
