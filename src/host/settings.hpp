#pragma once
// Deployment values and run options. Each deployment value is a flag and an environment
// variable; the defaults point at the local reference backend.
#include <cstdint>
#include <string>

#include "session/deployment.hpp"

namespace host {

struct Settings {
    session::Deployment deployment;
    std::string dataDir;           // persistent data folder; empty: the user's data directory
    std::uint64_t seed = 0;        // 0: a fresh seed each run
    bool virtualTime = false;
    int fps = 60;
    bool printLog = false;
    std::string recordHostFile;    // set: every host call and frame goes into this host log
};

// Fills the deployment values from RIDE_WEB_BASE_URL, RIDE_ROOM_SERVER_URL,
// RIDE_WEB_CREDENTIAL, RIDE_DATA_DIR and RIDE_DEFAULT_AVATAR where they are set.
void applyEnvironment(Settings& s);
// The user's data directory for this module when none is set.
// $XDG_DATA_HOME/ride-module, ~/.local/share/ride-module, or the account's home; empty when
// there is no folder that is the user's own.
std::string defaultDataDir();

} // namespace host
