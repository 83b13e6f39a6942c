// ride-bots: simulated riders against a room server on this machine, for load figures. Free-ride riders fill
// rooms of --room-size, report positions, chat; with --pk, groups of five fill head-to-head rooms and race.
// All riders share a few event loops (--threads), one socket each.
// The last line sums it up: riders N p50 <ms> p99 <ms> max <ms> lost <n> reconnects <n>.
#include "file_limit.hpp"
#include "fleet.hpp"
#include "options.hpp"
#include "report.hpp"

#include <CLI/CLI.hpp>

#include <cmath>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    bots::Options o;
    CLI::App app{"ride-bots: simulated riders for load figures of the room server (loopback only)"};
    app.add_option("--url", o.url, "room server base address, e.g. ws://127.0.0.1:8080")->required();
    app.add_option("--riders", o.riders, "free-ride riders")->check(CLI::Range(0, bots::kMaxRiders));
    app.add_option("--seconds", o.seconds, "riding time once every rider has its place")
        ->check(CLI::Range(1.0, bots::kMaxSeconds));
    app.add_flag("--pk", o.pk, "also race in head-to-head rooms, five riders each");
    app.add_option("--pk-rooms", o.pkRooms, "head-to-head rooms to fill with --pk (default 4)")
        ->check(CLI::Range(1, bots::kMaxPkRooms));
    app.add_option("--pk-lobby", o.pkLobby,
                   "groups share the lobby's first N rooms, one group after another in each, for a server that seats "
                   "the next rider of a full or racing room in a new instance of it (default: group g takes room g)")
        ->check(CLI::Range(1, 100));
    app.add_option("--room-size", o.roomSize, "free-ride riders per room (default 50)")->check(CLI::Range(1, 200));
    app.add_option("--report-period", o.reportPeriod, "seconds between two position reports (default 1.2)")
        ->check(CLI::Range(0.1, 60.0));
    app.add_option("--list-period", o.listPeriod, "the server's position-list period in seconds (default 1.2)")
        ->check(CLI::Range(0.01, 60.0));
    app.add_option("--grace", o.grace,
                   "seconds a join takes to settle and a list or relay may come late before it counts as lost (default 1)")
        ->check(CLI::Range(0.1, 60.0));
    app.add_option("--chat-every", o.chatEvery, "mean seconds between chat lines of one rider (default 12)")
        ->check(CLI::Range(2.5, 3600.0));
    app.add_option("--ramp", o.ramp, "seconds over which the riders connect (default: 1 s per 250 riders, at most 10)")
        ->check(CLI::Range(0.0, 600.0));
    app.add_option("--seed", o.seed, "seed of the riders' random timing");
    app.add_option("--threads", o.threads, "event loops, one thread each (default: one per core)")
        ->check(CLI::Range(1, bots::kMaxThreads));
    app.add_option("--fault-at", o.faultAt,
                   "seconds into the ride when the caller breaks something: the summary then says how long riders "
                   "took to come back and what was lost after --recovery")
        ->check(CLI::Range(0.0, bots::kMaxSeconds));
    app.add_option("--recovery", o.recoveryBound, "seconds after --fault-at by which riders must be back (default 5)")
        ->check(CLI::Range(0.0, 600.0));
    CLI11_PARSE(app, argc, argv);
    // The ranges above let "nan" through (it compares false with both ends).
    for (double v : {o.seconds, o.reportPeriod, o.listPeriod, o.grace, o.chatEvery, o.ramp, o.faultAt, o.recoveryBound}) {
        if (!std::isfinite(v)) {
            std::fprintf(stderr, "ride-bots: every number must be finite\n");
            return 2;
        }
    }

    std::string why;
    auto base = bots::loopbackBase(o.url, why);
    if (!base) {
        std::fprintf(stderr, "ride-bots: --url %s: %s\n", o.url.c_str(), why.c_str());
        return 2;
    }
    int total = o.riders + (o.pk ? 5 * o.pkRooms : 0);
    if (total == 0 || total > bots::kMaxRiders) {
        std::fprintf(stderr, "ride-bots: between 1 and %d riders in all, not %d\n", bots::kMaxRiders, total);
        return 2;
    }
    if (auto tooFew = bots::raiseFileLimit(bots::descriptorsFor(total, bots::shardCount(o)))) {
        std::fprintf(stderr, "ride-bots: %d riders: %s\n", total, tooFew->c_str());
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

    bots::RunResult r = bots::runFleet(o, *base);
    bots::printReport(stdout, o, r);
    // Riders that never took their place make the figures meaningless: say so in the exit code.
    return r.tally.unseated == 0 ? 0 : 1;
}
