#pragma once
// A share of the riders on one event loop and one thread: their sockets, their timers, every event they
// receive and everything they measure. Riders that talk to each other (a free-ride room, a head-to-head group)
// share a shard, so no rider ever touches another thread's state, and a receipt's time is taken on the thread
// that read it, not after a hop through a queue.
#include "bot.hpp"
#include "options.hpp"
#include "relay_ledger.hpp"
#include "tally.hpp"

#include "engine/core/main_queue.hpp"
#include "engine/net/socketio_address.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace bots {

// The moments the fleet decides for every shard: when the ride began and when riders stop sending.
struct RunClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<double> rideStart{kNever}, rideEnd{kNever};
    double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

// Head-to-head groups that share lobby rooms (--pk-lobby): the groups of one lobby room take their seats one
// group after another, so each fills an instance of its own, whichever shard they ride in.
struct Lobbies {
    explicit Lobbies(int rooms) : turn(static_cast<std::size_t>(std::max(rooms, 0))) {}
    std::vector<std::atomic<int>> turn; // per lobby room: the turn of the group that may take its seats now
};

// Error lines of the whole run, on stderr: the first few as they come, then only counted, since a server that
// goes away makes every rider say so.
struct ErrorLines {
    std::atomic<int> shown{0};
    std::atomic<std::uint64_t> quiet{0};
    void say(double at, const std::string& text);
};

class Shard {
public:
    Shard(const Options& options, engine::net::SocketIoAddress base, RunClock& clock, Lobbies& lobbies,
          ErrorLines& errors, unsigned seed);
    ~Shard();
    Shard(const Shard&) = delete;
    Shard& operator=(const Shard&) = delete;

    // Before run(): a free rider of room `room`, or a head-to-head rider of a group (the seats in turn).
    void addFreeRider(int number, int room, double connectAt);
    void addPkRider(int number, int group, int seat, double connectAt);
    // On the shard's own thread: until the ride and its drain are over and every socket is closed.
    void run();
    // Riders that have their place now, and riders the server refused one (they will not get it); any thread.
    int placed() const { return placed_.load(); }
    int refused() const { return refused_.load(); }
    int riders() const { return static_cast<int>(bots_.size()); }
    // After run() returned.
    const Tally& tally() const { return measured; }

    // ---- for the two kinds of rider (the shard's thread)
    double now() const { return clock_.now(); }
    const Options& options() const { return opt_; }
    void error(const std::string& text) { errors_.say(now(), text); }
    std::mt19937& rng() { return rng_; }
    Bot* byId(const std::string& id);
    void learnId(Bot& b, const std::string& id);
    Bot& bot(int i) { return bots_[static_cast<std::size_t>(i)]; }
    const std::vector<int>& group(int g) const { return groups_.at(static_cast<std::size_t>(g)); }
    bool sending() const { return now() < clock_.rideEnd.load(); }
    // Seated on the current connection for a while: the server has surely taken its join by now.
    bool settled(const Bot& b, double at) const { return b.up && b.seatedAt <= at - opt_.grace; }
    bool lostConnectionSince(int rider, double since) const;
    // Opens the rider's link to a namespace with the bookkeeping of both kinds of rider: `onUp` and `onDown` add
    // their own to each connect and each loss.
    void openLink(Bot& b, const char* nsp, std::function<void()> onUp = {}, std::function<void()> onDown = {});
    // The rider has its place again after a lost connection.
    void placedAgain(const Bot& b, double at);
    double exponential(double mean);
    // Head to head: the entry of "pkRoomInfo" the rider's group takes, whether its group may take its seats
    // now, and that its group is done (seated or refused), so the next group of its lobby room may go.
    int pkRoomEntry(const Bot& b) const;
    bool pkTurn(const Bot& b) const;
    void pkTurnDone(const Bot& b);

    RelayLedger chats, speeds;
    Tally measured;

private:
    void step();
    void finish();
    void awaitGoodbyes();
    double tick(Bot& b, double t);

    const Options& opt_;
    engine::net::SocketIoAddress base_;
    RunClock& clock_;
    Lobbies& lobbies_;
    ErrorLines& errors_;
    std::mt19937 rng_;
    boost::asio::io_context ioc_{1};
    engine::MainQueue activity_;   // the connections count their work in flight here; nothing runs on it
    boost::asio::steady_timer timer_{ioc_};
    std::vector<Bot> bots_;
    std::vector<std::vector<int>> groups_;   // head-to-head groups of this shard, by the group's own number
    std::unordered_map<int, int> groupIndex_; // the run's group number -> index in groups_
    std::unordered_map<std::string, int> byId_;
    using Wake = std::pair<double, int>;
    std::priority_queue<Wake, std::vector<Wake>, std::greater<>> wakes_;
    std::atomic<int> placed_{0}, refused_{0};
    double nextCount_ = 0;
    bool finishing_ = false;
    double closeBy_ = 0;
};

} // namespace bots
