// Frame time of the track race "bike1" while racing: the world update alone (headless) and
// the update plus drawing in a 1280 x 720 window (on whatever GL the display offers); and the
// whole process's CPU time per windowed frame with software GL on one render thread.
#include "bench_window.hpp"
#include "goal.hpp"
#include "host/runtime.hpp"
#include "measure.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>


namespace {

constexpr const char* kReading = "20,5,0.3,60,120,0,0,0,0,0";

std::unique_ptr<host::Runtime> racingRuntime() {
    host::Settings s;
    s.virtualTime = true;
    s.seed = 7;
    s.dataDir = (std::filesystem::temp_directory_path() / "ride-bench-data").string();
    std::filesystem::remove_all(s.dataDir);   // nothing recovered from an earlier run's rides
    auto rt = std::make_unique<host::Runtime>(s);
    rt->world().flush();
    rt->call("AppToOrvo", "obtainSceneType", "1");
    // Through the loading screen and the countdown, then a few readings to get going.
    for (int i = 0; i < 60 * 17; ++i) rt->frame(rt->frameTicks());
    for (int i = 0; i < 3; ++i) {
        rt->call("AppToOrvo", "obtainBleData", kReading);
        for (int f = 0; f < 30; ++f) rt->frame(rt->frameTicks());
    }
    return rt;
}

void raceFrames(benchmark::State& state, host::Runtime& rt) {
    long frames = 0;
    for (auto _ : state) {
        // One reading every half second, as the machine sends them.
        if (++frames % 30 == 0) rt.call("AppToOrvo", "obtainBleData", kReading);
        rt.frame(rt.frameTicks());
    }
    if (rt.world().activeScene() != "bike1") state.SkipWithError("the race left bike1 while measuring");
}

void BM_Bike1RacingHeadless(benchmark::State& state) {
    auto rt = racingRuntime();
    if (rt->world().activeScene() != "bike1") { state.SkipWithError("bike1 did not open"); return; }
    raceFrames(state, *rt);
}

void BM_Bike1RacingWindowed(benchmark::State& state) {
    auto rt = racingRuntime();
    if (rt->world().activeScene() != "bike1") { state.SkipWithError("bike1 did not open"); return; }
    auto window = bench::window1280x720(state, *rt);
    if (!window) return;
    raceFrames(state, *rt);
}

// CPU over wall time is what a small machine pays: software GL spreads a frame over as many
// threads as it may, so this figure asks it for one.
void BM_Bike1Windowed1280x720CpuOneRenderThread(benchmark::State& state) {
    ::setenv("LP_NUM_THREADS", "1", 1);
    auto rt = racingRuntime();
    if (rt->world().activeScene() != "bike1") { state.SkipWithError("bike1 did not open"); return; }
    auto window = bench::window1280x720(state, *rt, float(state.range(0)) / 100);   // 0: the default for this GL
    if (!window) return;
    for (int i = 0; i < 30; ++i) rt->frame(rt->frameTicks());   // every mesh and texture made
    double cpu0 = bench::processCpuMs();
    long frames = 0;
    for (auto _ : state) {
        if (++frames % 30 == 0) rt->call("AppToOrvo", "obtainBleData", kReading);
        rt->frame(rt->frameTicks());
    }
    const double cpuMs = (bench::processCpuMs() - cpu0) / double(frames);
    state.counters["process_cpu_ms_per_frame"] = cpuMs;
    // llvmpipe at the default render scale; scale 1 for comparison.
    if (state.range(0) == 0) bench::goal(state, {"race_frame_cpu_one_render_thread", 12, "ms"}, cpuMs);
    else state.SetLabel("render scale 1, for comparison");
}

} // namespace

BENCHMARK(BM_Bike1Windowed1280x720CpuOneRenderThread)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
RIDE_BENCH_GOAL(BM_Bike1Windowed1280x720CpuOneRenderThread);

// Bounded runs, so every measured frame falls inside the race (it lasts about four and a half
// minutes of module time); wall time, since software GL draws on threads of its own.
BENCHMARK(BM_Bike1RacingHeadless)->Unit(benchmark::kMicrosecond)->Iterations(6000)->UseRealTime();
BENCHMARK(BM_Bike1RacingWindowed)->Unit(benchmark::kMillisecond)->Iterations(600)->UseRealTime();
