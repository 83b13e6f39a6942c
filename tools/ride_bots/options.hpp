#pragma once
// What one run of the load tool does: where it connects, how many riders of each kind, for how long.
#include <optional>
#include <string>

namespace bots {

struct Options {
    std::string url;               // the room server, e.g. ws://127.0.0.1:8080 (loopback only)
    int riders = 10;               // free-ride riders
    double seconds = 30;           // riding time after the last rider has connected
    bool pk = false;               // also fill head-to-head rooms
    int pkRooms = 4;               // head-to-head rooms to fill, 5 riders each
    int pkLobby = 0;               // >0: the groups share the lobby's first pkLobby rooms, one group after another
                                   // in each (a server whose lobby room is a queue of race instances); 0: group g
                                   // takes the g-th room of the lobby
    int roomSize = 50;             // free-ride riders per room name
    double reportPeriod = 1.2;     // seconds between position reports of one rider
    double listPeriod = 1.2;       // the server's position-list period, for the lateness bound
    double grace = 1.0;            // slack for a busy machine: how long a join takes to settle, and how much
                                   // later than promised a list or relay may come before it counts as lost
    double chatEvery = 12;         // mean seconds between two chat lines of one rider
    double ramp = -1;              // seconds over which the riders connect; negative: chosen from the count
    unsigned seed = 1;
    int threads = 0;               // event loops, one thread each; 0: one per core
    double faultAt = -1;           // seconds into the ride when the caller breaks something; negative: none
    double recoveryBound = 5;      // seconds after the fault by which every rider must be back
};

// Hard bounds of one run, so a typing slip cannot start a flood.
inline constexpr int kMaxRiders = 20000;
inline constexpr int kMaxPkRooms = 1000;
inline constexpr double kMaxSeconds = 3600;
inline constexpr int kMaxThreads = 64;

// The base address with any trailing slash removed, or nullopt (and why) when it is not a ws/http address of a
// loopback host: this tool loads servers on this machine only.
std::optional<std::string> loopbackBase(const std::string& url, std::string& why);

} // namespace bots
