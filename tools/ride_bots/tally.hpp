#pragma once
// What riders measured: each shard keeps its own tally on its thread, the fleet adds them up once every shard
// has stopped. Every loss carries the moment it happened, so a run with a fault shows when riders came back.
#include "histogram.hpp"

#include <cstdint>
#include <vector>

namespace bots {

inline constexpr double kLossBin = 0.1;

struct Tally {
    int riders = 0, freeRiders = 0, pkRooms = 0, pkRacing = 0;
    int unseated = 0;                  // riders without their place at the end
    int unseatedNeverJoined = 0;       // of those, never joined the namespace at all
    std::uint64_t chats = 0, chatLost = 0;
    std::uint64_t speeds = 0, speedLost = 0;
    std::uint64_t lists = 0;           // position lists received
    std::uint64_t listsExpected = 0;   // lists a seated rider was owed, one per list period
    std::uint64_t listsMissing = 0;    // of those, never came within the grace
    int ridersMissingLists = 0;        // riders that missed at least one
    std::uint64_t positionLate = 0, positionMissing = 0;
    std::uint64_t reconnects = 0, duplicates = 0;
    Histogram relayLatency, positionAge;
    std::vector<double> backAfter;     // seconds from a lost connection to the rider's place again
    double firstDrop = -1, lastDrop = -1; // the first and last lost connection, seconds since the run began
    std::vector<std::uint64_t> lossBins; // losses by tenth of a second since the run began (kLossBin)

    void loss(double at, std::uint64_t n = 1);
    void dropped(double at);
    void merge(const Tally& other);
    std::uint64_t lost() const { return chatLost + speedLost + positionLate + positionMissing + listsMissing; }
    // Losses at or after `from` (seconds since the run began).
    std::uint64_t lostSince(double from) const;
    // When the last loss happened (the end of its bin), or -1.
    double lastLoss() const;
    // Losses of the whole seconds since `from`: [from + i, from + i + 1) holds element i (earlier ones go into 0).
    std::vector<std::uint64_t> lossBySecond(double from) const;
};

} // namespace bots
