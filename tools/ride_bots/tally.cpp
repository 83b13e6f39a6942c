#include "tally.hpp"

#include <algorithm>
#include <cmath>

namespace bots {

namespace {
// A run is at most an hour of riding plus its ramp and wait; later losses share the last second.
constexpr std::size_t kSeconds = 2 * 3600;
}

void Tally::loss(double at, std::uint64_t n) {
    if (n == 0) return;
    double s = std::isfinite(at) ? std::clamp(at, 0.0, static_cast<double>(kSeconds - 1)) : 0.0;
    auto i = static_cast<std::size_t>(s);
    if (lossBySecond.size() <= i) lossBySecond.resize(i + 1, 0);
    lossBySecond[i] += n;
}

void Tally::merge(const Tally& o) {
    riders += o.riders;
    freeRiders += o.freeRiders;
    pkRooms += o.pkRooms;
    pkRacing += o.pkRacing;
    unseated += o.unseated;
    chats += o.chats;
    chatLost += o.chatLost;
    speeds += o.speeds;
    speedLost += o.speedLost;
    lists += o.lists;
    listsExpected += o.listsExpected;
    listsMissing += o.listsMissing;
    positionLate += o.positionLate;
    positionMissing += o.positionMissing;
    reconnects += o.reconnects;
    duplicates += o.duplicates;
    relayLatency.merge(o.relayLatency);
    positionAge.merge(o.positionAge);
    backAfter.insert(backAfter.end(), o.backAfter.begin(), o.backAfter.end());
    if (lossBySecond.size() < o.lossBySecond.size()) lossBySecond.resize(o.lossBySecond.size(), 0);
    for (std::size_t i = 0; i < o.lossBySecond.size(); ++i) lossBySecond[i] += o.lossBySecond[i];
}

std::uint64_t Tally::lostSince(double from) const {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < lossBySecond.size(); ++i)
        if (static_cast<double>(i) >= std::floor(from)) n += lossBySecond[i];
    return n;
}

double Tally::lastLoss() const {
    for (std::size_t i = lossBySecond.size(); i-- > 0;)
        if (lossBySecond[i] > 0) return static_cast<double>(i);
    return -1;
}

} // namespace bots
