// The `ride` executable: runs the module behind one of its host interfaces.
#include "host/runtime.hpp"
#include "host/settings.hpp"
#include "host/stdio_host.hpp"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    host::Settings s;
    host::applyEnvironment(s);  // flags below override the environment

    CLI::App app{"ride: the 3D ride module"};
    std::string hostKind = "stdio";
    app.add_option("--host", hostKind, "host interface: stdio")->check(CLI::IsMember({"stdio"}));
    app.add_flag("--virtual-time", s.virtualTime, "run frames in exact virtual time, as fast as possible");
    app.add_option("--fps", s.fps, "frames per (virtual) second")->check(CLI::Range(1, 1000));
    app.add_option("--seed", s.seed, "seed for every random draw (0: a fresh one)");
    app.add_flag("--print-log", s.printLog, "print the module's log lines");
    app.add_option("--web-base-url", s.deployment.webBaseUrl, "web service base address (RIDE_WEB_BASE_URL)");
    app.add_option("--room-server-url", s.deployment.roomServerUrl, "room server address (RIDE_ROOM_SERVER_URL)");
    app.add_option("--web-credential", s.deployment.webCredential, "web service credential (RIDE_WEB_CREDENTIAL)");
    app.add_option("--data-dir", s.dataDir, "persistent data folder (RIDE_DATA_DIR)");
    app.add_option("--default-avatar", s.deployment.defaultAvatar, "avatar address before the host names one (RIDE_DEFAULT_AVATAR)");
    CLI11_PARSE(app, argc, argv);

    std::ios::sync_with_stdio(false);
    host::Runtime rt(s);
    return host::runStdioHost(rt, std::cin, std::cout);
}
