/*
 * Swaps a newer position list in for the waiting one and restarts the schedule, first reordering
 * it by the ids still unreached.
 */
#include "room/position_pacer.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace room {

namespace {
std::string_view idOf(const nlohmann::json& e) {
    if (!e.is_object()) return {};
    auto it = e.find("socketId");
    return it != e.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}
} // namespace

void PositionPacer::take(nlohmann::json list, double now) {
    if (!list.is_array() || list.empty()) return;
    if (waiting()) {
        // The riders the older list had not reached go first in the new one.
        std::unordered_set<std::string_view> behind;
        behind.reserve(list_.size() - next_);
        for (std::size_t i = next_; i < list_.size(); ++i)
            if (auto id = idOf(list_[i]); !id.empty()) behind.insert(id);
        auto& entries = list.get_ref<nlohmann::json::array_t&>();
        // With A and B applied from A B C D, a new A B C D becomes C D A B; entries without an id
        // stay behind.
        std::stable_partition(entries.begin(), entries.end(), [&](const nlohmann::json& e) { return behind.contains(idOf(e)); });
    }
    // Only now may the old list go: the views in behind point into its strings.
    list_ = std::move(list);
    next_ = 0;
    arrived_ = now;
}

} // namespace room
