#include "freeride/broad_message.hpp"

#include "engine/net/json_text.hpp"
#include "engine/world/world.hpp"
#include "engine/util/text.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/player_race_result.hpp"
#include "room/member_view.hpp"

namespace freeride {

namespace {
// The remote rider a report names, if the controller knows it.
const FreeMotionInit::RemoteRider* remoteNamed(const room::Json& data, std::string& scratch) {
    auto* init = FreeMotionInit::Instance;
    return init ? init->remoteOf(room::memberView(data, "socketId", scratch)) : nullptr;
}

// A number member of a report; one that is none throws, naming it.
float numberMember(const room::Json& data, const char* name, std::string& scratch) {
    const std::string_view text = room::memberView(data, name, scratch);
    auto v = engine::text::parseFloat(engine::text::trim(text));
    if (!v) throw std::runtime_error(std::string(name) + " '" + std::string(text) + "' is not a number");
    return *v;
}
} // namespace

// A report's rider and entry are found by id through the controller's index: a walk of the
// boxes per entry grew with the square of the room. The members are read in place, so a
// report of a known rider builds no string, however long its id.
void BroadMessage::changeNetPlayerPosition(const room::Json& data) {
    if (!NetRealPlayerBox) return;
    try {
        const auto* r = remoteNamed(data, scratch_);
        if (!r || !r->rider) return;
        r->rider->takeSpeed(numberMember(data, "speed", scratch_), world().time());
    } catch (const std::exception& e) {
        world().log().error(std::string("changeNetPlayerPosition: ") + e.what());
    }
}

void BroadMessage::changePlayerPanelInfo(const room::Json& data) {
    if (!RankPanelBox) return;
    try {
        const auto* r = remoteNamed(data, scratch_);
        if (!r || !r->entry) return;
        const float v = numberMember(data, "distance", scratch_);
        std::string_view units;
        if (data.is_object() && data.contains("watchType")) units = room::memberView(data, "watchType", scratch_);
        r->entry->takeDistance(v, units);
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
