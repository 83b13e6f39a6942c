#pragma once
// The riders of one run and everything they measure. One main thread runs every rider's timers and handles
// every event the clients deliver; each rider's Socket.IO client does its network work on its own thread.
#include "histogram.hpp"
#include "options.hpp"
#include "relay_ledger.hpp"

#include "engine/core/log.hpp"
#include "engine/core/main_queue.hpp"
#include "engine/net/socketio_client.hpp"

#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace bots {

inline constexpr double kNever = std::numeric_limits<double>::infinity();

enum class PkStage { Waiting, Asking, Seated, Readying, Racing, Refused, Unseated };

// What one rider saw of another's position reports.
struct PeerView {
    long long maxSeq = -1;      // newest report seen
    long long checkedUpTo = -1; // reports already judged on time or late
};

struct Bot {
    int index = 0;
    bool headToHead = false;
    std::string nick;
    std::unique_ptr<engine::net::SocketIoClient> io;
    std::string id;                 // connection id as the server last told it
    bool up = false;                // namespace joined
    int connects = 0;
    std::vector<double> drops;      // times the connection was lost
    double seatedAt = kNever;       // in its room on the current connection since (free ride: announced;
                                    // head to head: racing)
    double connectAt = 0;

    // free ride
    std::string room;
    double nextStartAsk = kNever, nextReport = kNever, nextChat = kNever;
    std::vector<double> reportTimes; // send time of each report, by sequence number
    int chatSeq = 0;
    std::unordered_map<int, PeerView> peers; // by the reporting rider's index
    std::vector<int> roommates;             // riders in the latest position list, itself left out

    // head to head
    int group = -1, seat = 0;
    std::string pkRoom;
    PkStage stage = PkStage::Waiting;
    double nextPoll = kNever, nextSpeed = kNever;
    int polls = 0;
    long long speedSeq = 0;
};

struct Results {
    int riders = 0, freeRiders = 0, pkRooms = 0, pkRacing = 0;
    int unseated = 0;                 // riders that never took their place
    std::uint64_t chats = 0, chatLost = 0;
    std::uint64_t speeds = 0, speedLost = 0;
    std::uint64_t lists = 0, positionLate = 0, positionMissing = 0;
    std::uint64_t reconnects = 0, duplicates = 0;
    double p50 = 0, p99 = 0, max = 0;        // immediate relays, ms
    double ageP50 = 0, ageP99 = 0, ageMax = 0; // position reports, ms from report to the list that carried it
    std::uint64_t relaySamples = 0;
    std::uint64_t lost() const { return chatLost + speedLost + positionLate + positionMissing; }
};

class Fleet {
public:
    Fleet(Options options, std::string base);
    ~Fleet();
    Results run();

    // ---- shared by the two kinds of rider (main thread)
    double now() const;
    const Options& options() const { return opt_; }
    engine::Log& log() { return log_; }
    std::mt19937& rng() { return rng_; }
    Bot* byId(const std::string& id);
    void learnId(Bot& b, const std::string& id);
    Bot& bot(int i) { return bots_[static_cast<std::size_t>(i)]; }
    const std::vector<int>& group(int g) const { return groups_[static_cast<std::size_t>(g)]; }
    bool sending() const { return sending_; }
    // Seated on the current connection for a while: the server has surely taken its join by now.
    bool settled(const Bot& b, double at) const { return b.up && b.seatedAt <= at - opt_.grace; }
    bool lostConnectionSince(int rider, double since) const;
    // Opens the rider's link to a namespace with the bookkeeping of both kinds of rider: `onUp` and `onDown` add
    // their own to each connect and each loss.
    void openLink(Bot& b, const char* nsp, std::function<void()> onUp = {}, std::function<void()> onDown = {});
    double exponential(double mean);

    RelayLedger chats, speeds;
    Histogram relayLatency, positionAge;
    std::uint64_t lists = 0, positionLate = 0, positionMissing = 0, reconnects = 0;

private:
    double tick(Bot& b, double t);
    void raiseMeasuringThread();

    Options opt_;
    std::string base_;
    engine::MainQueue queue_;
    engine::Log log_;
    std::mt19937 rng_;
    std::vector<Bot> bots_;
    std::vector<std::vector<int>> groups_;
    std::unordered_map<std::string, int> byId_;
    std::size_t connected_ = 0;
    bool sending_ = true;
    int loggedErrors_ = 0;
    std::uint64_t quietErrors_ = 0;
};

// ---- the two kinds of rider (free_ride_bot.cpp, pk_bot.cpp)
void startFreeRider(Fleet& f, Bot& b);
double tickFreeRider(Fleet& f, Bot& b, double t);
void startPkRider(Fleet& f, Bot& b);
double tickPkRider(Fleet& f, Bot& b, double t);
// Head to head: the rider of the next seat may ask for its place once this one has it.
void pkSeatTaken(Fleet& f, Bot& b);

} // namespace bots
