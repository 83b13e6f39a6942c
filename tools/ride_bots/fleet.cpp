#include "fleet.hpp"

#include "shard.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bots {

namespace {

// How long after the ramp the ride waits for riders still taking their places.
constexpr double kPlacementWait = 30.0;
constexpr int kPkSeats = 5;

int freeRooms(const Options& o) { return (o.riders + o.roomSize - 1) / o.roomSize; }
int pkGroups(const Options& o) { return o.pk ? o.pkRooms : 0; }

} // namespace

int shardCount(const Options& o) {
    int threads = o.threads > 0 ? o.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(freeRooms(o) + pkGroups(o), 1, threads);
}

RunResult runFleet(const Options& o, const std::string& baseUrl) {
    std::string why;
    auto base = engine::net::parseSocketIoAddress(baseUrl, why);
    if (!base) throw std::invalid_argument("bad base address " + baseUrl + ": " + why);
    RunClock clock;
    ErrorLines errors;
    Lobbies lobbies(o.pk ? o.pkLobby : 0);
    int n = shardCount(o);
    std::vector<std::unique_ptr<Shard>> shards;
    for (int i = 0; i < n; ++i)
        shards.push_back(std::make_unique<Shard>(o, *base, clock, lobbies, errors, o.seed + static_cast<unsigned>(i) * 7919u));

    // Riders connect in the order of their numbers over the ramp; each room or group goes to the shard with the
    // fewest riders so far.
    int total = o.riders + kPkSeats * pkGroups(o);
    double ramp = o.ramp >= 0 ? o.ramp : std::min(10.0, static_cast<double>(total) / 250.0);
    double t0 = clock.now();
    auto connectAt = [&](int number) { return t0 + ramp * number / std::max(1, total); };
    auto lightest = [&] {
        return std::min_element(shards.begin(), shards.end(),
                                [](const auto& a, const auto& b) { return a->riders() < b->riders(); })
            ->get();
    };
    for (int room = 0; room < freeRooms(o); ++room) {
        Shard* s = lightest();
        for (int i = room * o.roomSize; i < std::min(o.riders, (room + 1) * o.roomSize); ++i)
            s->addFreeRider(i, room, connectAt(i));
    }
    for (int g = 0; g < pkGroups(o); ++g) {
        Shard* s = lightest();
        for (int seat = 0; seat < kPkSeats; ++seat) {
            int number = o.riders + g * kPkSeats + seat;
            s->addPkRider(number, g, seat, connectAt(number));
        }
    }

    std::vector<std::thread> threads;
    for (auto& s : shards) threads.emplace_back([&s] { s->run(); });

    // The ride's seconds count from the moment every rider has its place (head-to-head riders go through their
    // start handshake first) or was refused one, or from a while after the ramp for riders that never get one.
    RunResult r;
    r.shards = n;
    for (;;) {
        double t = clock.now();
        int placed = 0, refused = 0;
        for (const auto& s : shards) {
            placed += s->placed();
            refused += s->refused();
        }
        if (placed + refused == total || t >= t0 + ramp + kPlacementWait) {
            r.rideStart = t;
            clock.rideStart = t;
            clock.rideEnd = t + o.seconds;
            std::printf("ride: %d of %d riders placed (%d refused) after %.1f s on %d threads; riding %.0f s\n", placed,
                        total, refused, t - t0, n, o.seconds);
            std::fflush(stdout);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& th : threads) th.join();
    for (const auto& s : shards) r.tally.merge(s->tally());
    if (auto q = errors.quiet.load(); q > 0)
        std::fprintf(stderr, "(%llu more error lines not shown)\n", static_cast<unsigned long long>(q));
    return r;
}

} // namespace bots
