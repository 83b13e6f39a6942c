/*
 * Tracks each relay from its send until every promised receiver has it. sent opens an entry under
 * a key, received marks one receiver and drops the entry with its last copy, and missing counts
 * what the open entries still lack. Both sides must therefore form the same key for the same
 * event.
 */
#include "relay_ledger.hpp"

#include <algorithm>

namespace bots {

void RelayLedger::sent(std::string key, int sender, double at, std::vector<int> expected) {
    ++sent_;
    if (expected.empty()) return;
    // The size is taken before the move, which leaves expected without a count to rely on.
    std::size_t n = expected.size();
    open_[std::move(key)] = Entry{sender, at, std::move(expected), std::vector<char>(n, 0), n};
}

void RelayLedger::received(const std::string& key, int receiver, double at, Histogram& latency) {
    auto it = open_.find(key);
    if (it == open_.end()) return; // a relay whose receivers are all served, or one sent before the count began
    Entry& e = it->second;
    auto pos = std::find(e.expected.begin(), e.expected.end(), receiver);
    if (pos == e.expected.end()) return; // a receiver that joined after the send: not promised, not counted
    char& got = e.got[static_cast<std::size_t>(pos - e.expected.begin())];
    if (got) {
        ++duplicates_;
        return;
    }
    got = 1;
    ++receipts_;
    if (receiver != e.sender) latency.add(at - e.at);
    // The erase comes last because e and got refer into the entry it destroys.
    if (--e.left == 0) open_.erase(it);
}

std::uint64_t RelayLedger::missing(double before, const std::function<bool(int, double)>& away,
                                   const std::function<void(double)>& each) const {
    std::uint64_t n = 0;
    for (const auto& [key, e] : open_) {
        if (e.at >= before) continue;
        for (std::size_t i = 0; i < e.expected.size(); ++i)
            if (!e.got[i] && !away(e.expected[i], e.at) && !away(e.sender, e.at)) {
                ++n;
                if (each) each(e.at);
            }
    }
    return n;
}

} // namespace bots
