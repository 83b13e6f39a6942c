#pragma once
// The host simulator: plays the host app against the module in this process.
#include "host/runtime.hpp"

#include <iosfwd>
#include <string>

namespace host {

struct SimOptions {
    std::string sceneCode = "1";
    std::string account = "10001";
    std::string nick = "Demo Rider";
    std::string avatar;            // empty: the image host's avatar 3
    std::string profile;           // target speed profile; empty: warm-up, steady, sprint
    bool imperial = false;
    double readingsPerSecond = 2;
    bool autopilot = false;        // play the rider's taps (always when headless)
    bool progress = false;         // a live one-line progress display on stderr
};

int runSimHost(Runtime& rt, const SimOptions& opts, std::ostream& out);

} // namespace host
