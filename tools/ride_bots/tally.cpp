/*
 * Collects losses in bins of a tenth of a second, counted from the start of the run, and keeps the
 * span of lost connections. Shards fill their own tallies, merge adds them up, and the queries at
 * the end read the bins back, so their answers are no finer than one bin.
 */
#include "tally.hpp"

#include <algorithm>
#include <cmath>

namespace bots {

namespace {

// A run is at most an hour of riding plus its ramp and wait; later losses share the last bin.
constexpr std::size_t kBins = 2 * 3600 * 10;

double binStart(std::size_t i) { return static_cast<double>(i) * kLossBin; }

} // namespace

void Tally::loss(double at, std::uint64_t n) {
    if (n == 0) return;
    // The clamp comes before the cast because converting a double that does not fit is undefined.
    // A time of 12.34 lands in bin 123; negative and non-finite times go into bin 0.
    double bin = std::isfinite(at) ? std::clamp(at / kLossBin, 0.0, static_cast<double>(kBins - 1)) : 0.0;
    auto i = static_cast<std::size_t>(bin);
    if (lossBins.size() <= i) lossBins.resize(i + 1, 0);
    lossBins[i] += n;
}

void Tally::dropped(double at) {
    if (firstDrop < 0 || at < firstDrop) firstDrop = at;
    lastDrop = std::max(lastDrop, at);
}

void Tally::merge(const Tally& o) {
    // A tally without drops holds -1 and is skipped, so its marker never passes for a time.
    if (o.firstDrop >= 0) {
        dropped(o.firstDrop);
        dropped(o.lastDrop);
    }
    riders += o.riders;
    freeRiders += o.freeRiders;
    pkRooms += o.pkRooms;
    pkRacing += o.pkRacing;
    unseated += o.unseated;
    unseatedNeverJoined += o.unseatedNeverJoined;
    chats += o.chats;
    chatLost += o.chatLost;
    speeds += o.speeds;
    speedLost += o.speedLost;
    lists += o.lists;
    listsExpected += o.listsExpected;
    listsMissing += o.listsMissing;
    ridersMissingLists += o.ridersMissingLists;
    positionLate += o.positionLate;
    positionMissing += o.positionMissing;
    reconnects += o.reconnects;
    duplicates += o.duplicates;
    relayLatency.merge(o.relayLatency);
    positionAge.merge(o.positionAge);
    backAfter.insert(backAfter.end(), o.backAfter.begin(), o.backAfter.end());
    if (lossBins.size() < o.lossBins.size()) lossBins.resize(o.lossBins.size(), 0);
    for (std::size_t i = 0; i < o.lossBins.size(); ++i) lossBins[i] += o.lossBins[i];
}

// A bin counts whole, by its middle: the one from 5.0 to 5.1 is included for 5.03 but not for
// 5.07.
std::uint64_t Tally::lostSince(double from) const {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < lossBins.size(); ++i)
        if (binStart(i) + kLossBin / 2 >= from) n += lossBins[i];
    return n;
}

double Tally::lastLoss() const {
    for (std::size_t i = lossBins.size(); i-- > 0;)
        if (lossBins[i] > 0) return binStart(i + 1);
    return -1;
}

std::vector<std::uint64_t> Tally::lossBySecond(double from) const {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < lossBins.size(); ++i) {
        if (lossBins[i] == 0) continue;
        // Using the middle keeps rounding at a bin's edge from moving it into the wrong second:
        // from 10, bin 123 gives 2.35, so second 2.
        double s = std::max(0.0, std::floor(binStart(i) + kLossBin / 2 - from));
        auto k = static_cast<std::size_t>(s);
        if (out.size() <= k) out.resize(k + 1, 0);
        out[k] += lossBins[i];
    }
    return out;
}

} // namespace bots
