// The `ride` and `ride-window` executables: run the module behind one of its host interfaces,
// in a window or headless. Only `ride-window` links the window (app/window_part.hpp).
#include "host/host_log.hpp"
#include "host/runtime.hpp"
#include "host/settings.hpp"
#include "host/sim_host.hpp"
#include "host/sim_profile.hpp"
#include "host/stdio_host.hpp"
#include "app/window_part.hpp"
#include "session/scene_codes.hpp"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

// Whether a window could be shown at all. Without a display the run is headless and says
// nothing about it; SDL_VIDEODRIVER names one explicitly (offscreen, kmsdrm).
bool displayNamed() {
    // A variable set to an empty string counts as unset, so `DISPLAY=` on its own still gives a
    // headless run.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

} // namespace

// Settings are layered first, from the environment and then the flags. The window decision and the
// replay log's header come next, and both must precede the Runtime, which is built from the final
// settings. The chosen host loop then runs, and its result is the exit code. A refused replay or a
// Runtime that throws while being built ends with 2.
int main(int argc, char** argv) {
    host::Settings s;
    host::applyEnvironment(s);  // flags below override the environment

    CLI::App cli{"ride: the 3D ride module"};
    std::string hostKind = "stdio";
    bool headless = false;
    double quitAfter = 0;
    app::WindowOptions win;
    host::SimOptions sim;
    // Options are bound by reference and write only when given, so a value taken from the
    // environment survives an absent flag.
    cli.add_option("--host", hostKind, "host interface: stdio (commands on standard input) or sim (a simulated host app)")
        ->check(CLI::IsMember({"stdio", "sim"}));
    cli.add_flag("--virtual-time", s.virtualTime, "run frames in exact virtual time, as fast as possible");
    cli.add_option("--fps", s.fps, "frames per (virtual) second")->check(CLI::Range(1, 1000));
    cli.add_option("--seed", s.seed, "seed for every random draw (0: a fresh one)");
    cli.add_flag("--print-log", s.printLog, "print the module's log lines");
    cli.add_option("--web-base-url", s.deployment.webBaseUrl, "web service base address (RIDE_WEB_BASE_URL)");
    cli.add_option("--room-server-url", s.deployment.roomServerUrl, "room server address (RIDE_ROOM_SERVER_URL)");
    cli.add_option("--web-credential", s.deployment.webCredential, "web service credential (RIDE_WEB_CREDENTIAL)");
    cli.add_option("--data-dir", s.dataDir, "persistent data folder (RIDE_DATA_DIR)");
    cli.add_option("--default-avatar", s.deployment.defaultAvatar, "avatar address before the host names one (RIDE_DEFAULT_AVATAR)");
    cli.add_flag("--headless", headless, "no window and no GL context");
    app::addWindowOptions(cli, win);
    cli.add_option("--quit-after", quitAfter, "end the run after this many seconds of module time");
    std::vector<std::string> sceneCodes;
    // The table must have at least one entry, because front() and back() below are undefined on an
    // empty vector.
    for (const session::SceneCode& c : session::allSceneCodes()) sceneCodes.emplace_back(c.code);
    cli.add_option("--scene", sim.sceneCode,
                   "host simulator: the scene-type code to answer with (" + sceneCodes.front() + " to " + sceneCodes.back() + ")")
        ->check(CLI::IsMember(sceneCodes));
    cli.add_option("--account", sim.account, "host simulator: account id");
    cli.add_option("--nick", sim.nick, "host simulator: display name");
    cli.add_option("--avatar", sim.avatar, "host simulator: avatar address");
    // CLI11 takes an empty string from a check as success and any other text as the error to show.
    // The parsed profile is dropped here, and sim.profile keeps the text. In the help's example
    // the segments last 60, 240 and 60 seconds, 360 in all.
    auto* profile = cli.add_option("--profile", sim.profile,
                                   "host simulator: speed profile, seconds:km/h or seconds:from-to segments, e.g. 60:15-22,240:24,60:32")
        ->check([](const std::string& p) {
            std::string err;
            return host::SpeedProfile::parse(p, &err) ? std::string() : err;
        });
    auto* imperial = cli.add_flag("--imperial", sim.imperial, "host simulator: the machine shows miles");
    // A recording replaces the rider model, so giving it together with --profile or --imperial is
    // a parse error. The option pointers above are kept for this.
    cli.add_option("--replay", sim.replayFile, "host simulator: stream a recorded .telemetry file instead of the rider model")
        ->check(CLI::ExistingFile)->excludes(profile)->excludes(imperial);
    cli.add_option("--drag-level", sim.dragLevel, "host simulator: the machine's resistance level at the start")
        ->check(CLI::Range(0, 100));
    cli.add_option("--rate", sim.readingsPerSecond, "host simulator: readings per second")->check(CLI::Range(0.1, 50.0));
    cli.add_flag("--autopilot", sim.autopilot, "host simulator: play the rider's taps in a window too");
    cli.add_flag("--progress", sim.progress, "host simulator: live one-line progress on standard error");
    cli.add_option("--record-host", s.recordHostFile,
                   "write every host call and frame, the seed and the settings into this host log");
    std::string replayFile;
    cli.add_option("--replay-host", replayFile,
                   "play a host log (or any stdio script) back on the stdio host; exact with --virtual-time")
        ->check(CLI::ExistingFile);
    // The macro returns from main on a parse error and also after --help, so nothing below runs
    // then. The bound variables hold their final values only from here on.
    CLI11_PARSE(cli, argc, argv);

    bool wantWindow = !headless && displayNamed();
    if (!headless && !wantWindow && !win.screenshotFile.empty())
        std::cerr << "ride: --screenshot needs a display (DISPLAY or WAYLAND_DISPLAY); running headless\n";
    // Before anything starts: `ride` goes on as `ride-window` from here.
    if (wantWindow && !app::bringWindowPart(argv)) wantWindow = false;

    // Declared outside the block because the stream is read at the end of main, where is_open()
    // also tells whether a replay was asked for.
    std::ifstream replay;
    if (!replayFile.empty()) {
        if (hostKind == "sim") {
            std::cerr << "ride: --replay-host plays the host itself; it does not go with --host sim\n";
            return 2;
        }
        replay.open(replayFile);
        if (!replay) {
            std::cerr << "ride: cannot read " << replayFile << "\n";
            return 2;
        }
        // The log's seed and frame rate apply unless this command line says otherwise; its
        // addresses do not (see host/host_log.hpp).
        host::HostLogHeader h = host::readHostLogHeader(replay);
        // count() tells a given flag from a default, so with seed 7 in the log, `--seed 9` gives 9
        // and no flag gives 7. An explicit `--seed 0` also keeps the log's seed out.
        if (h.seed && !cli.count("--seed")) s.seed = *h.seed;
        if (h.fps && !cli.count("--fps")) s.fps = *h.fps;
        if (!s.virtualTime) std::cerr << "ride: replaying paced by the wall clock; --virtual-time replays exactly\n";
    }

    std::ios::sync_with_stdio(false);
    // Declared before the window, so it is destroyed after it: the window is opened on this
    // runtime and must not outlive it.
    std::unique_ptr<host::Runtime> runtime;
    try {
        runtime = std::make_unique<host::Runtime>(s);
    } catch (const std::exception& e) {
        std::cerr << "ride: " << e.what() << "\n";
        return 2;
    }
    host::Runtime& rt = *runtime;
    rt.quitAfter = quitAfter;
    std::unique_ptr<app::WindowHost> window;
    if (wantWindow) window = app::openWindow(rt, win);
    // The pointer is null after --headless, without a display, or when opening failed, so a failed
    // window still gets a ride that plays itself.
    if (!window) sim.autopilot = true;   // nobody can tap a screen that is not shown
    if (hostKind == "sim") return host::runSimHost(rt, sim, std::cout);
    if (replay.is_open()) {
        // The result is kept so that the network can be finished after the script ends without
        // changing the exit code.
        const int rc = host::runStdioHost(rt, replay, std::cout);
        host::finishNetwork(rt, 20);
        return rc;
    }
    return host::runStdioHost(rt, std::cin, std::cout);
}
