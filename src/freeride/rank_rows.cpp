/*
 * Turns the numbers written on the rank entries into the list layout's explicit order of object
 * ids. Each call that finds a layout rebuilds that order from scratch, leaving the children where
 * they stand.
 */
#include "freeride/rank_rows.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"
#include "freeride/player_race_result.hpp"

#include <algorithm>
#include <charconv>

namespace freeride {

void RankRows::arrange() {
    auto* list = object().get<engine::ListLayout>();
    if (!list) return;
    list->ordered = true;
    ranked_.clear();
    std::uint32_t lone = 0;
    std::size_t alive = 0;
    for (std::size_t i = 0; i < object().childCount(); ++i) {
        const engine::Object* o = object().child(i);
        const auto* e = o->get<PlayerRaceResult>();
        if (!e || o->gone()) continue;
        ++alive;
        lone = o->id();
        if (!e->index) continue;
        const std::string& t = e->index->text;
        int n = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        // The whole label must be a positive int: "3" counts, while "", "0", "3rd" or a number too
        // large for int keeps the entry out of the order.
        if (ec == std::errc() && end == t.data() + t.size() && n > 0) ranked_.push_back({n, o->id()});
    }
    if (ranked_.empty() && alive == 1) ranked_.push_back({1, lone});
    // Stable, so entries with equal numbers keep their child order.
    std::stable_sort(ranked_.begin(), ranked_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list->order.clear();
    for (const auto& r : ranked_) list->order.push_back(r.second);
}

} // namespace freeride
