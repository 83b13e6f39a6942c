// The example offscreen host (examples/offscreen_host.c: EGL, a framebuffer of its own, the
// module through its C ABI, a process of its own) against the window (this process's 1280 x 720
// SDL window, as ride-window draws): the whole process's CPU time per frame of the track race
// "bike1" with software GL on one render thread, in the same run. Both are fed the same
// readings at the same module times, skip drawing the same frames, draw the same 30 unmeasured
// frames so every mesh and texture is made, and measure the same frames at the same default
// render scale; the offscreen frame may cost at most 5% more.
#include "bench_window.hpp"
#include "goal.hpp"
#include "host/runtime.hpp"
#include "measure.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWarmupFrames = 30;   // drawn before the measured ones; the offscreen host's own figure
constexpr int kMeasuredFrames = 300;
constexpr int kUndrawnFrames = 60 * 25 - kWarmupFrames;   // through loading and countdown, well into the race
constexpr int kFrames = kUndrawnFrames + kWarmupFrames + kMeasuredFrames;
constexpr double kGoalRatio = 1.05;

struct Reading {
    double at;   // seconds after gameBegin
    std::string line;
};

// A steady ride, a reading every half second, as the machine sends them.
std::vector<Reading> readings() {
    std::vector<Reading> r;
    for (int i = 1; i <= 2 * kFrames / 60; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "20.0,%d,%.2f,68,120,0,0,%d,14,10", i / 18, 20.0 * i / 7200, (i + 1) / 2);
        r.push_back({i * 0.5, line});
    }
    return r;
}

// What examples/host_session.c answers, for the window's side.
class InProcessHost {
public:
    InProcessHost(host::Runtime& rt, std::vector<Reading> r) : rt_(rt), readings_(std::move(r)) {
        rt_.onHostText = [this](std::string_view t) { texts_.emplace_back(t); };
        rt_.call("AppToOrvo", "obtainUserInfo", "10001,Ann,http://127.0.0.1:8080/avatars/3.jpg");
        rt_.call("AppToOrvo", "obtainBleState", "true");
    }
    ~InProcessHost() { rt_.onHostText = nullptr; }
    InProcessHost(const InProcessHost&) = delete;
    InProcessHost& operator=(const InProcessHost&) = delete;

    void frame() {
        rt_.frame(rt_.frameTicks());
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            const std::string t = texts_[i];
            if (t == "loadSceneType" && !sceneSent_) {
                sceneSent_ = true;
                rt_.call("AppToOrvo", "obtainSceneType", "1");
            } else if (t == "tellMeBleState" || t == "connectToBle") {
                rt_.call("AppToOrvo", "obtainBleState", "true");
            } else if (t == "gameBegin" && began_ < 0) {
                began_ = rt_.world().time();
            }
        }
        texts_.clear();
        if (began_ < 0) return;
        const double since = rt_.world().time() - began_;
        while (next_ < readings_.size() && readings_[next_].at <= since + 1e-9) rt_.call("AppToOrvo", "obtainBleData", readings_[next_++].line);
    }

private:
    host::Runtime& rt_;
    std::vector<Reading> readings_;
    std::vector<std::string> texts_;
    std::size_t next_ = 0;
    bool sceneSent_ = false;
    double began_ = -1;
};

// ms of process CPU per measured frame; < 0 with the reason in `why` (or already given to `state`).
double windowFrameCpu(benchmark::State& state, const std::vector<Reading>& r, std::string& why) {
    host::Settings s;
    s.virtualTime = true;
    s.seed = 7;
    s.dataDir = (fs::temp_directory_path() / "ride-bench-offscreen-window").string();
    host::Runtime rt(s);
    rt.world().flush();
    InProcessHost h(rt, r);
    for (int i = 0; i < kUndrawnFrames; ++i) h.frame();
    auto window = bench::window1280x720(state, rt);
    if (!window) return -1;   // the helper has said why
    for (int i = 0; i < kWarmupFrames; ++i) h.frame();
    const double cpu0 = bench::processCpuMs();
    for (int i = 0; i < kMeasuredFrames; ++i) h.frame();
    const double cpu = (bench::processCpuMs() - cpu0) / kMeasuredFrames;
    if (rt.world().activeScene() != "bike1") { why = "the window's race is not in bike1 while measuring"; return -1; }
    return cpu;
}

// The offscreen host's own figure for the same frames: it measures itself, so neither this
// process's start nor its own counts.
double offscreenFrameCpu(const fs::path& host, const fs::path& work, bool gles, std::string& why) {
    const fs::path out = work / "offscreen.out", telemetry = work / "bench.telemetry";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", kFrames / 60.0);
    std::vector<std::string> args{host.string(), "--scene", "1", "--seconds", seconds, "--size", "1280x720", "--seed", "7",
                                  "--telemetry", telemetry.string(), "--data-dir", (work / "data").string(),
                                  "--out", (work / "offscreen.png").string(), "--bench-frames", std::to_string(kMeasuredFrames)};
    if (gles) args.emplace_back("--gles");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (work / "offscreen.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, host.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) { why = "could not start " + host.string(); return -1; }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream f(out);
    std::stringstream text;
    text << f.rdbuf();
    const std::string s = text.str();
    const auto at = s.find("cpu_ms_per_frame ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
        std::ifstream e(work / "offscreen.err");
        std::stringstream err;
        err << e.rdbuf();
        why = "the offscreen host failed: " + err.str();
        return -1;
    }
    return std::atof(s.c_str() + at + 17);
}

// Arg 0: the offscreen host in desktop GL, the goal; 1: in GLES, for comparison (the window is GL).
void BM_OffscreenHostAgainstWindow1280x720CpuOneRenderThread(benchmark::State& state) {
    const bool gles = state.range(0) == 1;
    const fs::path host = fs::path(RIDE_EXAMPLES_DIR) / "offscreen-host";
    if (!fs::exists(host)) { state.SkipWithError("no examples/offscreen-host: ./run build builds it"); return; }
    ::setenv("LP_NUM_THREADS", "1", 1);   // for this process's window and the host it starts
    const fs::path work = fs::temp_directory_path() / "ride-bench-offscreen";
    fs::remove_all(work);
    fs::create_directories(work);
    const auto r = readings();
    {
        std::ofstream t(work / "bench.telemetry");
        for (auto& x : r) t << x.at << '\t' << x.line << '\n';
    }
    // Two rounds, each side in turn, the better of each: neither pays alone for a busy moment.
    double window = 1e9, offscreen = 1e9;
    for (auto _ : state) {
        std::string why;
        for (int round = 0; round < 2; ++round) {
            const double w = windowFrameCpu(state, r, why);
            if (w < 0) {
                if (!why.empty()) state.SkipWithError(why.c_str());
                return;
            }
            const double o = offscreenFrameCpu(host, work, gles, why);
            if (o < 0) { state.SkipWithError(why.c_str()); return; }
            window = std::min(window, w);
            offscreen = std::min(offscreen, o);
        }
    }
    const double ratio = offscreen / window;
    state.counters["offscreen_cpu_ms_per_frame"] = offscreen;
    state.counters["window_cpu_ms_per_frame"] = window;
    state.counters["ratio"] = ratio;
    if (gles) {
        char text[96];
        std::snprintf(text, sizeof text, "offscreen host in GLES, for comparison: ratio %.3f", ratio);
        state.SetLabel(text);
    } else {
        bench::goal(state, {"offscreen_host_against_window_cpu", kGoalRatio, ""}, ratio);
    }
}

} // namespace

BENCHMARK(BM_OffscreenHostAgainstWindow1280x720CpuOneRenderThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
RIDE_BENCH_GOAL(BM_OffscreenHostAgainstWindow1280x720CpuOneRenderThread);
