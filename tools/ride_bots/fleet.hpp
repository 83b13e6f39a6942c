#pragma once
// A whole run: the riders split into shards (a free-ride room or a head-to-head group never split), one
// thread and event loop per shard, the ride's start and end decided for all of them, their tallies summed.
#include "options.hpp"
#include "tally.hpp"

#include <string>

namespace bots {

struct RunResult {
    Tally tally;
    double rideStart = -1; // seconds since the run began when every rider had its place (or the wait ran out)
    int shards = 0;
};

// Shards a run of these options uses: the threads asked for, no more than there are rooms and groups.
int shardCount(const Options& o);

// Prints "ride: ..." on stdout (flushed) when the ride begins, for a caller that times a fault from it.
// `base`: "ws://host:port" of a loopback server.
RunResult runFleet(const Options& o, const std::string& base);

} // namespace bots
