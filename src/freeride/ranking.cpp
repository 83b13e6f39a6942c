#include "freeride/free_motion_init.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "freeride/player_race_result.hpp"
#include "freeride/rank_rows.hpp"
#include "race/rider_tag.hpp"
#include "session/process_records.hpp"

#include <algorithm>
#include <limits>

namespace freeride {

using session::RaceConfig;

// One ranking step a second: number the entries as they stand, then one exchange pass from
// the top, so an entry climbs at most one place a step and sinks as far as it must.

void FreeMotionInit::RankInfoUpdate() {
    if (!RankContent) return;
    rankCount = int(RankContent->childCount());
    auto* ui = FreeMotionUICtrl::Instance;
    auto setCount = [ui](const std::string& t) { if (ui && ui->racePlayerCount) ui->racePlayerCount->text = t; };
    auto* rows = RankContent->get<RankRows>();
    if (rankCount < 2) {
        setCount("1/1");
        if (rows) rows->arrange();
        return;
    }
    for (int k = 0; k < rankCount; ++k) {
        auto* e = RankContent->child(std::size_t(k))->get<PlayerRaceResult>();
        if (!e) break;   // a failing entry ends the numbering for this step
        if (e->index) e->index->text = std::to_string(k + 1);
        if (e->socketId == RaceConfig::socketId) selfRank = k + 1;
    }
    for (int k = 0; k + 1 < rankCount; ++k) {
        engine::Object* upper = RankContent->child(std::size_t(k));
        engine::Object* lower = RankContent->child(std::size_t(k + 1));
        auto* a = upper ? upper->get<PlayerRaceResult>() : nullptr;
        auto* b = lower ? lower->get<PlayerRaceResult>() : nullptr;
        if (!a || !b) {
            world().log().error("ranking: position " + std::to_string(k) + " holds no rank entry");
            continue;
        }
        if (a->distance <= b->distance) lower->setSiblingIndex(k);
    }
    setCount(std::to_string(selfRank) + "/" + std::to_string(rankCount));
    if (rows) rows->arrange();   // the rows shown by the numbers just given
}

// In the order the rows are shown: by the numbers the last step gave them (the exchange pass
// after the numbering may already have moved the entries), unnumbered ones last. So a place
// read from `selfRank` is the own name's place in this list.
std::string FreeMotionInit::rankNames() const {
    std::string out;
    if (!RankContent) return out;
    std::vector<std::pair<long long, std::string_view>> rows;
    for (std::size_t i = 0; i < RankContent->childCount(); ++i) {
        auto* e = RankContent->child(i)->get<PlayerRaceResult>();
        if (!e || RankContent->child(i)->gone()) continue;
        const auto shown = e->index ? engine::text::parseInt(e->index->text) : std::nullopt;
        rows.emplace_back(shown.value_or(std::numeric_limits<long long>::max()), e->nickName ? std::string_view(e->nickName->text) : "");
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [place, name] : rows) {
        if (!out.empty()) out += ",";
        out += name;
    }
    return out;
}

std::string FreeMotionInit::remoteSpeeds() const {
    std::string out;
    if (!realPlayerBox) return out;
    for (std::size_t i = 0; i < realPlayerBox->childCount(); ++i) {
        auto* pc = realPlayerBox->child(i)->get<FreeMotionPlayerCtrl>();
        if (!pc || pc->isNpc || realPlayerBox->child(i)->gone()) continue;
        if (!out.empty()) out += ",";
        out += pc->socketId + "=" + engine::fieldText(pc->pathSpeed());
    }
    return out;
}

} // namespace freeride
