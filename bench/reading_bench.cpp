// Heap allocations, counted at malloc, of one host reading (`obtainBleData`) and of one steady
// frame of a track race in "bike1" with a reading each second, headless in virtual time; and of
// every reading of two recorded sessions (a bike ride, a rowing session) fed to a race.
#include "alloc_counter.hpp"
#include "goal.hpp"
#include "host/runtime.hpp"
#include "measure.hpp"
#include "race/main_canvas.hpp"
#include "race/move_player.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kReading = "20,5,0.3,60,120,0,0,754,0,0";

// A race in progress, past its start, every buffer warmed by a few seconds of readings.
std::unique_ptr<host::Runtime> raceInProgress(const char* sceneCode = "1") {
    host::Settings s;
    s.virtualTime = true;
    s.seed = 3;
    s.dataDir = (std::filesystem::temp_directory_path() / "ride-bench-reading").string();
    // A fresh folder: a ride journaled by an earlier run would be recovered and its upload
    // retried during the measured frames.
    std::filesystem::remove_all(s.dataDir);
    auto rt = std::make_unique<host::Runtime>(s);
    rt->world().flush();
    rt->call("AppToOrvo", "obtainSceneType", sceneCode);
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
    // The frame's own thread, as for a reading: the database thread's writes of the rows kept
    // before are not this frame's.
    for (auto _ : state) {
        std::uint64_t before = bench::threadAllocationCount();
        rt->frame(rt->frameTicks());
        allocs += bench::threadAllocationCount() - before;
        ++n;
    }
    state.counters["allocs_per_frame"] = double(allocs) / double(n);
    bench::goal(state, {"race_frame_allocs", 0, "allocs"}, double(allocs) / double(n));
}
BENCHMARK(BM_AllocationsPerSteadyRaceFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);
RIDE_BENCH_GOAL(BM_AllocationsPerSteadyRaceFrame);

// The recorded sessions of the shared data folder beside the source tree: each line
// "<seconds since start>\t<reading>".
std::vector<std::string> recordedReadings(const char* file) {
    std::vector<std::string> lines;
    std::ifstream in(std::filesystem::path(RIDE_SOURCE_DIR) / ".." / "shared" / "data" / file);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) lines.push_back(line.substr(tab + 1));
    }
    return lines;
}

constexpr double kRecordedAllocsPerReading = 0.2;   // on average over the whole session

// Every reading of the session in turn, a frame between two, into a race in progress; the
// readings that close a ten-second sample (the screen's pace list grows) apart from the rest.
void recordedSession(benchmark::State& state, const char* sceneCode, const char* file, const std::string& name) {
    const auto lines = recordedReadings(file);
    if (lines.empty()) {
        state.SkipWithError((std::string("no readings in ../shared/data/") + file).c_str());
        return;
    }
    auto rt = raceInProgress(sceneCode);
    if (!race::movePlayer::instance || !race::movePlayer::instance->isStart || !race::MainCanvas::Instance) {
        state.SkipWithError("the race did not start");
        return;
    }
    std::uint64_t all = 0, closing = 0, readings = 0, closings = 0, worstOther = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            const std::size_t samples = race::MainCanvas::Instance ? race::MainCanvas::Instance->PaceList.size() : 0;
            const std::uint64_t before = bench::threadAllocationCount();
            rt->call("AppToOrvo", "obtainBleData", line);
            const std::uint64_t allocs = bench::threadAllocationCount() - before;
            ++readings;
            all += allocs;
            if (race::MainCanvas::Instance && race::MainCanvas::Instance->PaceList.size() != samples) {
                ++closings;
                closing += allocs;
            } else {
                worstOther = std::max(worstOther, allocs);
            }
            rt->frame(rt->frameTicks());
        }
    }
    if (!race::movePlayer::instance || !race::movePlayer::instance->isStart) state.SkipWithError("the race ended while measuring");
    const double perReading = double(all) / double(readings);
    state.counters["readings"] = double(readings);
    state.counters["allocs_per_reading"] = perReading;
    state.counters["allocs_per_closing_reading"] = closings ? double(closing) / double(closings) : 0;
    state.counters["closing_readings"] = double(closings);
    bench::goal(state, {{{name + "_allocs_per_reading", kRecordedAllocsPerReading, "allocs"}, perReading},
                        {{name + "_most_allocs_of_a_reading_closing_no_sample", 0, "allocs"}, double(worstOther)}});
}

void BM_RecordedBikeRideReadings(benchmark::State& state) {
    recordedSession(state, "1", "ride-powertap-2009.telemetry", "recorded_bike_ride");
}
BENCHMARK(BM_RecordedBikeRideReadings)->Unit(benchmark::kMillisecond)->Iterations(1);
RIDE_BENCH_GOAL(BM_RecordedBikeRideReadings);

void BM_RecordedRowingReadings(benchmark::State& state) {
    recordedSession(state, "7", "row-rp3-2016.telemetry", "recorded_rowing");
}
BENCHMARK(BM_RecordedRowingReadings)->Unit(benchmark::kMillisecond)->Iterations(1);
RIDE_BENCH_GOAL(BM_RecordedRowingReadings);

} // namespace
