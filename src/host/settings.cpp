#include "host/settings.hpp"

#include <cstdlib>

namespace host {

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
    return "./ride-data";
}

} // namespace host
