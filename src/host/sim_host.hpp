#pragma once
// The host simulator: plays the host app against the module in this process. It answers the
// module's questions, streams machine readings from a rider model or a recording, plays the
// rider's taps at the end of a race when nobody can, and prints a summary on the way back.
#include "host/runtime.hpp"

#include <iosfwd>
#include <string>

namespace host {

struct SimOptions {
    std::string sceneCode = "1";
    std::string account = "10001";
    std::string nick = "Demo Rider";
    std::string avatar;            // empty: avatar 3 of the web service's host
    std::string profile;           // target speed profile; empty: warm-up, steady, sprint
    std::string replayFile;        // a recorded ride to stream instead of the rider model
    bool imperial = false;
    double readingsPerSecond = 2;
    int dragLevel = 10;            // the machine's resistance level at the start
    bool autopilot = false;        // play the rider's taps (always when headless)
    bool progress = false;         // a live one-line progress display on stderr

    // The autopilot's pauses, in seconds of module time.
    double recordPanelAfter = 3;   // from the final ranking to the record panel
    double backAfter = 4;          // from the record panel to the way back
    // Bounds, so that a run nobody watches always ends.
    double networkWait = 20;       // wall seconds for pending uploads before leaving
    double startWithin = 90;       // module seconds from the scene code to "gameBegin"
    double rideWithin = 4 * 3600;  // module seconds from "gameBegin" to the way back
};

// Returns 0 when the ride went back to the host (or the run was stopped on request), 1 when the
// autopilot gave up on a ride that did not end, 2 on bad options.
int runSimHost(Runtime& rt, const SimOptions& opts, std::ostream& out);

// "http://host:port/some/path" -> "http://host:port"; the text unchanged when it has no path.
std::string originOf(const std::string& url);

} // namespace host
