#pragma once
// One simulated rider: what it does, what it last saw. Owned by its shard and touched only on that shard's
// loop thread.
#include "link.hpp"
#include "report_times.hpp"

#include <limits>
#include <memory>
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
    int index = 0;                  // in its shard: how riders of one shard name each other
    int number = 0;                 // in the whole run: names, accounts, avatars
    bool headToHead = false;
    std::string nick;
    std::unique_ptr<Link> io;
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
    double listDue = kNever;         // the next position list must have come by then
    int listsMissed = 0;
    ReportTimes reportTimes;         // send time of each recent report, by sequence number
    int chatSeq = 0;
    std::unordered_map<int, PeerView> peers; // by the reporting rider's index
    std::vector<int> roommates;             // riders in the latest position list, itself left out

    // head to head
    int group = -1, seat = 0;       // group: index among the shard's groups
    int pkGroup = -1;               // the group's number in the whole run: which room it takes
    std::string pkRoom;
    PkStage stage = PkStage::Waiting;
    double nextPoll = kNever, nextSpeed = kNever;
    int polls = 0;
    long long speedSeq = 0;

    bool placed() const { return headToHead ? stage == PkStage::Racing : seatedAt < kNever; }
};

class Shard;

// ---- the two kinds of rider (free_ride_bot.cpp, pk_bot.cpp)
void startFreeRider(Shard& f, Bot& b);
double tickFreeRider(Shard& f, Bot& b, double t);
void startPkRider(Shard& f, Bot& b);
double tickPkRider(Shard& f, Bot& b, double t);
// Head to head: the rider of the next seat may ask for its place once this one has it.
void pkSeatTaken(Shard& f, Bot& b);

} // namespace bots
