#include "freeride/broad_message.hpp"

#include "engine/net/json_text.hpp"
#include "engine/world/world.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/player_race_result.hpp"

namespace freeride {

void BroadMessage::changeNetPlayerPosition(const room::Json& data) {
    if (!NetRealPlayerBox) return;
    try {
        std::string id = engine::net::memberText(data, "socketId");
        for (std::size_t i = 0; i < NetRealPlayerBox->childCount(); ++i)
            if (auto* pc = NetRealPlayerBox->child(i)->get<FreeMotionPlayerCtrl>(); pc && pc->socketId == id) pc->changePosition(data);
    } catch (const std::exception& e) {
        world().log().error(std::string("changeNetPlayerPosition: ") + e.what());
    }
}

void BroadMessage::changePlayerPanelInfo(const room::Json& data) {
    if (!RankPanelBox) return;
    try {
        std::string id = engine::net::memberText(data, "socketId");
        for (std::size_t i = 0; i < RankPanelBox->childCount(); ++i)
            if (auto* e = RankPanelBox->child(i)->get<PlayerRaceResult>(); e && e->socketId == id) e->changePanelInfo(data);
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
