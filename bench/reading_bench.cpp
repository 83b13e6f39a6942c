// Heap allocations, counted at malloc, of one host reading (`obtainBleData`) and of one steady
// frame of a track race in "bike1" with a reading each second, headless in virtual time.
#include "alloc_counter.hpp"
#include "goal.hpp"
#include "host/runtime.hpp"
#include "measure.hpp"
#include "race/move_player.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

constexpr const char* kReading = "20,5,0.3,60,120,0,0,754,0,0";

// A race in progress, past its start, every buffer warmed by a few seconds of readings.
std::unique_ptr<host::Runtime> raceInProgress() {
    host::Settings s;
    s.virtualTime = true;
    s.seed = 3;
    s.dataDir = (std::filesystem::temp_directory_path() / "ride-bench-reading").string();
    auto rt = std::make_unique<host::Runtime>(s);
    rt->world().flush();
    rt->call("AppToOrvo", "obtainSceneType", "1");
    for (int frames = 0; frames < 60 * 30; ++frames) {
        rt->frame(rt->frameTicks());
        auto* mp = race::movePlayer::instance;
        if (mp && mp->isStart) break;
    }
    for (int i = 0; i < 5 * 60; ++i) {
        if (i % 60 == 0) rt->call("AppToOrvo", "obtainBleData", kReading);
        rt->frame(rt->frameTicks());
    }
    return rt;
}

void BM_AllocationsPerReading(benchmark::State& state) {
    auto rt = raceInProgress();
    if (!race::movePlayer::instance || !race::movePlayer::instance->isStart) {
        state.SkipWithError("the race did not start");
        return;
    }
    // The reading's own thread only: the database thread may still be writing the journal rows
    // of the frames before, and its allocations are not this reading's.
    const double perReading = bench::threadAllocationsPerCall(state, [&] { rt->call("AppToOrvo", "obtainBleData", kReading); });
    state.counters["allocs_per_reading"] = perReading;
    bench::goal(state, {"reading_fixed_line_allocs", 0, "allocs"}, perReading);
}
BENCHMARK(BM_AllocationsPerReading)->Unit(benchmark::kMicrosecond)->Iterations(2000);
RIDE_BENCH_GOAL(BM_AllocationsPerReading);

void BM_AllocationsPerSteadyRaceFrame(benchmark::State& state) {
    auto rt = raceInProgress();
    std::uint64_t allocs = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        std::uint64_t before = bench::allocationCount();
        rt->frame(rt->frameTicks());
        allocs += bench::allocationCount() - before;
        ++n;
    }
    state.counters["allocs_per_frame"] = double(allocs) / double(n);
    bench::goal(state, {"race_frame_allocs", 0, "allocs"}, double(allocs) / double(n));
}
BENCHMARK(BM_AllocationsPerSteadyRaceFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);
RIDE_BENCH_GOAL(BM_AllocationsPerSteadyRaceFrame);

} // namespace
