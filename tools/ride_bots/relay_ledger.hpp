#pragma once
// Bookkeeping of the events the server relays at once (chat lines, head-to-head speeds): who sent what when, who
// must receive it, who did. One shard's thread only: a relay's sender and receivers ride in the same shard.
#include "histogram.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace bots {

class RelayLedger {
public:
    // `expected` are the riders the protocol promises the relay to (the sender itself where it gets an echo).
    void sent(std::string key, int sender, double at, std::vector<int> expected);
    // A receipt; the latency goes into `latency` unless the receiver is the sender itself.
    void received(const std::string& key, int receiver, double at, Histogram& latency);
    // Expected receipts that never came, of relays sent before `before`. `away(rider, since)` excuses a rider that
    // lost its connection at or after `since` (a lost connection loses what was under way). `each` is told the
    // send time of every receipt counted.
    std::uint64_t missing(double before, const std::function<bool(int, double)>& away,
                          const std::function<void(double)>& each = {}) const;

    std::uint64_t sentCount() const { return sent_; }
    std::uint64_t receipts() const { return receipts_; }
    std::uint64_t duplicates() const { return duplicates_; }

private:
    struct Entry {
        int sender;
        double at;
        std::vector<int> expected;
        std::vector<char> got;
        std::size_t left;
    };
    // Entries leave once every expected receiver has its copy, so a long run keeps only what is under way.
    std::unordered_map<std::string, Entry> open_;
    std::uint64_t sent_ = 0, receipts_ = 0, duplicates_ = 0;
};

} // namespace bots
