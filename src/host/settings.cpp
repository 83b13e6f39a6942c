/*
 * Fills settings from environment variables and works out the folder for persistent data when none
 * is given.
 */
#include "host/settings.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace host {

// An empty variable counts as unset, so the value already in `into` stays.
static void fromEnv(const char* name, std::string& into) {
    if (const char* v = std::getenv(name); v && *v) into = v;
}

void applyEnvironment(Settings& s) {
    fromEnv("RIDE_WEB_BASE_URL", s.deployment.webBaseUrl);
    fromEnv("RIDE_ROOM_SERVER_URL", s.deployment.roomServerUrl);
    fromEnv("RIDE_WEB_CREDENTIAL", s.deployment.webCredential);
    fromEnv("RIDE_DATA_DIR", s.dataDir);
    fromEnv("RIDE_DEFAULT_AVATAR", s.deployment.defaultAvatar);
}

std::string defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/ride-module";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/ride-module";
    // Without either, the account's own home folder; never the working folder, which may be
    // anybody's.
    std::vector<char> buf(16384);
    // The strings of `pw` point into `buf`, so the path is copied into the result before `buf`
    // goes away.
    passwd pw{};
    passwd* found = nullptr;
    // The lookup can succeed with no entry, which leaves `found` null. A home that is relative or
    // just "/" is refused.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/' && std::string_view(found->pw_dir) != "/")
        return std::string(found->pw_dir) + "/.local/share/ride-module";
    return {};
}

} // namespace host
