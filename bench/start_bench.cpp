// A headless start: wall time from starting `ride --host stdio` until its first frame has run
// (one `step`, then a `get` answered), and how many shared libraries the process has mapped by
// then. `ride-window` started the same way shows what the window part costs a start.
#include "goal.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
    double ms = -1;      // < 0: the process did not answer
    int libraries = 0;
};

int mappedLibraries(pid_t pid) {
    std::set<std::string> libs;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) libs.insert(line.substr(slash));
    }
    return int(libs.size());
}

// Reads until a line holding " get " arrives; false on end of output or after 10 s.
bool awaitAnswer(int fd) {
    std::string seen;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (seen.find(" get ") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        seen.append(chunk, std::size_t(n));
    }
    return true;
}

// posix_spawn, not fork: copying this large benchmark process would be timed too.
Start startOnce(const std::string& binary, const std::string& dataDir) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return {};
    if (pipe2(out, O_CLOEXEC) != 0) { close(in[0]); close(in[1]); return {}; }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{binary, "--host", "stdio", "--headless", "--virtual-time", "--seed", "7", "--data-dir", dataDir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string script = "step 50\nget ConfigP accountId\n";
    Start s;
    const auto t0 = Clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc == 0 && write(in[1], script.data(), script.size()) == ssize_t(script.size()) && awaitAnswer(out[0])) {
        s.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        s.libraries = mappedLibraries(pid);
    }
    close(in[1]);   // the end of its input ends the run
    close(out[0]);
    if (rc == 0) waitpid(pid, nullptr, 0);
    return s;
}

double startBench(benchmark::State& state, const std::string& binary) {
    const std::string data = (std::filesystem::temp_directory_path() / "ride-bench-start").string();
    startOnce(binary, data);   // warm: the files in the page cache, the data folder made
    std::vector<double> times;
    int libraries = 0;
    for (auto _ : state) {
        const Start s = startOnce(binary, data);
        if (s.ms < 0) {
            state.SkipWithError("the ride process did not answer");
            return 0;
        }
        state.SetIterationTime(s.ms / 1000);
        times.push_back(s.ms);
        libraries = s.libraries;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["libraries"] = libraries;
    return times[times.size() / 2];
}

void BM_HeadlessFirstFrame(benchmark::State& state) {
    // The first frame of ride --host stdio, which links no window library.
    const double ms = startBench(state, RIDE_BINARY);
    bench::goal(state, {"headless_first_frame", 8, "ms"}, ms);
}
BENCHMARK(BM_HeadlessFirstFrame)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
RIDE_BENCH_GOAL(BM_HeadlessFirstFrame);

void BM_HeadlessFirstFrameOfTheWindowPart(benchmark::State& state) {
    startBench(state, (std::filesystem::path(RIDE_BINARY).parent_path() / "ride-window").string());
    state.SetLabel("for comparison: ride-window --headless, window libraries linked");
}
BENCHMARK(BM_HeadlessFirstFrameOfTheWindowPart)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace
