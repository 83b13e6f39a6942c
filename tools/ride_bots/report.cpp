/*
 * Turns a run's tally into lines of text, with small helpers for the loss timeline and for
 * quantiles of plain lists. Tally times count from the start of the run, while the timeline and
 * the recovery line speak of the ride, so rideStart is subtracted or added where the two meet. The
 * head-to-head line depends on o.pk and the recovery line on a fault having been set; the other
 * lines are printed for every run.
 */
#include "report.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace bots {

namespace {

using ull = unsigned long long;

// Nonzero seconds of the loss timeline from the ride's start, "second:count", at most `most` of them.
std::string lossTimeline(const Tally& t, double rideStart, std::size_t most) {
    std::string s;
    std::size_t shown = 0, left = 0;
    auto bySecond = t.lossBySecond(rideStart);
    for (std::size_t i = 0; i < bySecond.size(); ++i) {
        if (bySecond[i] == 0) continue;
        // Past the limit, seconds are still counted but not written: with most at 40 and 43
        // seconds that had losses, the text ends in "(and 3 more seconds)".
        if (shown == most) {
            ++left;
            continue;
        }
        ++shown;
        s += " " + std::to_string(i) + ":" + std::to_string(bySecond[i]);
    }
    if (left > 0) s += " (and " + std::to_string(left) + " more seconds)";
    return s.empty() ? " none" : s;
}

// Picks the nearest rank without interpolating. Of five values, q 0.5 gives 0.5 * 4 + 0.5 = 2.5,
// so index 2, the middle one, and q 0.99 gives 4.46, so index 4, the largest. The list is taken by
// value because sorting must not reorder the caller's. An empty list gives 0, and leaving early
// also keeps size() - 1 from wrapping round.
double quantile(std::vector<double> xs, double q) {
    if (xs.empty()) return 0;
    std::sort(xs.begin(), xs.end());
    auto i = static_cast<std::size_t>(q * static_cast<double>(xs.size() - 1) + 0.5);
    return xs[std::min(i, xs.size() - 1)];
}

} // namespace

void printReport(std::FILE* out, const Options& o, const RunResult& r) {
    const Tally& t = r.tally;
    std::fprintf(out,
                 "free ride: %d riders, %llu chat lines (lost %llu), position lists %llu received, %llu owed while placed "
                 "(missing %llu, to %d riders), "
                 "report age p50 %.1f p99 %.1f max %.1f ms, late %llu, missing %llu\n",
                 t.freeRiders, static_cast<ull>(t.chats), static_cast<ull>(t.chatLost), static_cast<ull>(t.lists),
                 static_cast<ull>(t.listsExpected), static_cast<ull>(t.listsMissing), t.ridersMissingLists, t.positionAge.quantileMs(0.5),
                 t.positionAge.quantileMs(0.99), t.positionAge.maxMs(), static_cast<ull>(t.positionLate),
                 static_cast<ull>(t.positionMissing));
    if (o.pk)
        std::fprintf(out, "head to head: %d rooms, %d racing, %llu speed reports (lost %llu)\n", t.pkRooms, t.pkRacing,
                     static_cast<ull>(t.speeds), static_cast<ull>(t.speedLost));
    std::fprintf(out, "relays measured %llu, duplicates %llu, riders never placed %d (%d of them never joined)\n",
                 static_cast<ull>(t.relayLatency.count()), static_cast<ull>(t.duplicates), t.unseated,
                 t.unseatedNeverJoined);
    std::fprintf(out, "losses by second of the ride (losses before it in 0):%s\n", lossTimeline(t, r.rideStart, 40).c_str());
    if (o.faultAt >= 0 && r.rideStart >= 0) {
        // faultAt counts from the start of the ride; this moves it onto the run's clock, which
        // lastLoss and lostSince use.
        double fault = r.rideStart + o.faultAt;
        double last = t.lastLoss();
        // max_element returns end() for an empty list, which must not be dereferenced, so no
        // returned riders means 0.
        double back = t.backAfter.empty() ? 0 : *std::max_element(t.backAfter.begin(), t.backAfter.end());
        // Back: every rider that lost its connection has its place again, and losses have stopped.
        double recovered = std::max(back, last >= fault ? last - fault : 0.0);
        // Losses up to the ride's end: the riders never came back, whatever the figure says.
        bool stillLosing = last >= r.rideStart + o.seconds - 1.0;
        std::fprintf(out,
                     "recovery: fault at %.0f s of the ride; connections lost from %.1f to %.1f s of the ride; %zu riders "
                     "came back, after p50 %.1f p99 %.1f max %.1f s; "
                     "last loss %.1f s after the fault; back after %.1f s (bound %.1f%s); lost after the bound %llu\n",
                     o.faultAt, t.firstDrop < 0 ? 0.0 : t.firstDrop - r.rideStart,
                     t.lastDrop < 0 ? 0.0 : t.lastDrop - r.rideStart, t.backAfter.size(), quantile(t.backAfter, 0.5), quantile(t.backAfter, 0.99), back,
                     last >= fault ? last - fault : 0.0, recovered, o.recoveryBound,
                     stillLosing ? ", still losing at the ride's end" : "",
                     static_cast<ull>(t.lostSince(fault + o.recoveryBound)));
    }
    std::fprintf(out, "riders %d p50 %.1f p99 %.1f max %.1f lost %llu reconnects %llu\n", t.riders,
                 t.relayLatency.quantileMs(0.5), t.relayLatency.quantileMs(0.99), t.relayLatency.maxMs(),
                 static_cast<ull>(t.lost()), static_cast<ull>(t.reconnects));
    std::fflush(out);
}

} // namespace bots
