#pragma once
// Spreads the entries of the room's position list ("obtainPlayerTransform") over the frames of
// one spread window after the list arrived: entry i of n is due i/n of the window after
// arrival, so creating and moving riders costs a few entries a frame, never a whole list in one.
// Only the newest list waits: a list that arrives while an older one is still being applied
// replaces it (its entries are newer), with the riders the older one had not reached moved to
// the front, so that lists coming faster than the window never leave the same riders behind.
// Every entry is applied within one window of the arrival of the data it carries.
#include <nlohmann/json.hpp>

#include <cstddef>

namespace room {

class PositionPacer {
public:
    // Within the room's report period (1.2 s): no entry is older than this when applied.
    static constexpr double kSpreadSeconds = 1.0;

    // `list` is a JSON array of entries; an empty one changes nothing.
    void take(nlohmann::json list, double now);
    bool waiting() const { return next_ < list_.size(); }   // a null list has size 0
    std::size_t waitingEntries() const { return list_.size() - next_; }
    // Hands every entry due by `now` to `apply`, in list order, and frees it; the list is let go
    // once done.
    template <class Apply> void release(double now, Apply&& apply) {
        const std::size_t n = list_.size();
        while (next_ < n && dueAt(next_) <= now) {
            nlohmann::json& entry = list_[next_++];
            apply(entry);
            entry = nullptr;   // freed now, a few a frame, not the whole list in one frame
        }
        if (next_ >= n && n > 0) {
            list_ = nullptr;   // let go, without making an empty array in its place
            next_ = 0;
        }
    }

private:
    double dueAt(std::size_t i) const { return arrived_ + kSpreadSeconds * double(i) / double(list_.size()); }
    nlohmann::json list_;
    std::size_t next_ = 0;
    double arrived_ = 0;
};

} // namespace room
