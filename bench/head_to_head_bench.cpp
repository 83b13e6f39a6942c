// Heap allocations of a steady frame of the race lobby and of the head-to-head race
// ("bikePkRoom"), headless in virtual time. The room link points at nobody: the race's field is
// handed to its controller the way the link hands it on, and its emits go nowhere.
#include "alloc_counter.hpp"
#include "goal.hpp"
#include "host/runtime.hpp"
#include "measure.hpp"
#include "pk/lobby_ctrl.hpp"
#include "pk/pk_init.hpp"
#include "pk/pk_ui.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/process_records.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr const char* kReading = "24,5,0.3,60,120,0,0,0,0,0";

std::unique_ptr<host::Runtime> runtime(const char* folder) {
    host::Settings s;
    s.virtualTime = true;
    s.seed = 3;
    s.dataDir = (std::filesystem::temp_directory_path() / folder).string();
    std::filesystem::remove_all(s.dataDir);   // nothing recovered from an earlier run's rides
    s.deployment.roomServerUrl = "ws://127.0.0.1:9";
    s.deployment.webBaseUrl = "http://127.0.0.1:9/velto/api";
    s.deployment.defaultAvatar = "";
    auto rt = std::make_unique<host::Runtime>(s);
    rt->world().flush();
    return rt;
}

// Frames until the start-up work of the background threads (the outbox opening its database,
// the first failed connection to the room) has come back, so the frames measured are steady.
void settle(host::Runtime& rt, int frames) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int i = 0; i < frames || std::chrono::steady_clock::now() < until; ++i) rt.frame(rt.frameTicks());
}

// A race of five begun, the own rider the room's owner, a few seconds ridden.
std::unique_ptr<host::Runtime> raceUnderWay() {
    auto rt = runtime("ride-bench-pk");
    using session::ConfigP;
    ConfigP::socketId = "me";
    ConfigP::pkRoomName = "room1";
    ConfigP::loadSceneName = "bikePkRoom";
    room::RaceSocketCtrl::ensure(rt->world()).ConnectSocket();
    settle(*rt, 0);   // before the race: its clock must not run on
    rt->world().loadScene("bikePkRoom");
    rt->frame(rt->frameTicks());
    auto& race = *pk::pkInit::Instance;
    for (const char* id : {"npc-a", "me", "other", "npc-b", "npc-c"}) {
        const bool npc = std::string(id).starts_with("npc");
        race.InstantiationPlayer({{"socketId", id}, {"isNpc", npc ? "true" : "false"}, {"nickName", std::string("N") + id},
                                  {"accountId", "a"}, {"avatar", ""}});
    }
    race.showPlayerCamera();   // as after the countdown
    for (int i = 0; i < 5 * 60; ++i) {
        if (i % 60 == 0) rt->call("AppToOrvo", "obtainBleData", kReading);
        rt->frame(rt->frameTicks());
    }
    return rt;
}

// Counts the frames' own allocations (the main thread's) over the benchmark's iterations: all
// frames, and the quiet ones in which nothing was sent to the room and no ten-second sample of
// the ride was kept (`samples` reads how many there are so far).
template <class Samples> double steadyFrames(benchmark::State& state, host::Runtime& rt, Samples samples) {
    auto& link = *room::RaceSocketCtrl::Instance;
    std::uint64_t all = 0, quiet = 0, frames = 0, quietFrames = 0;
    for (auto _ : state) {
        const std::uint64_t emits = link.emitted;
        const std::size_t kept = samples();
        const std::uint64_t before = bench::threadAllocationCount();
        rt.frame(rt.frameTicks());
        const std::uint64_t allocs = bench::threadAllocationCount() - before;
        all += allocs;
        ++frames;
        if (link.emitted == emits && samples() == kept) quiet += allocs, ++quietFrames;
    }
    state.counters["allocs_per_quiet_frame"] = quietFrames ? double(quiet) / double(quietFrames) : 0;
    state.counters["allocs_per_frame"] = double(all) / double(frames);
    return quietFrames ? double(quiet) / double(quietFrames) : 0;
}

void BM_HeadToHeadSteadyFrame(benchmark::State& state) {
    auto rt = raceUnderWay();
    if (!pk::pkInit::Instance || !pk::pkInit::Instance->canBeginGame) {
        state.SkipWithError("the race did not begin");
        return;
    }
    // Quiet: nothing sent to the room, no ten-second sample kept.
    const double quiet = steadyFrames(state, *rt, [] { return pk::pkUI::Instance ? pk::pkUI::Instance->PaceList.size() : 0; });
    state.counters["riders"] = double(pk::pkInit::Instance->PlayerBox->childCount());
    bench::goal(state, {"head_to_head_quiet_frame_allocs", 0, "allocs"}, quiet);
}
BENCHMARK(BM_HeadToHeadSteadyFrame)->Unit(benchmark::kMicrosecond)->Iterations(1200);
RIDE_BENCH_GOAL(BM_HeadToHeadSteadyFrame);

// One reading of the host during the race: the screen's figures and the own speed to the room.
void BM_HeadToHeadReading(benchmark::State& state) {
    state.SetLabel("for reading: the allocations of one reading (it sends the own speed to the room)");
    auto rt = raceUnderWay();
    state.counters["allocs_per_reading"] = bench::threadAllocationsPerCall(state, [&] { rt->call("AppToOrvo", "obtainBleData", kReading); });
}
BENCHMARK(BM_HeadToHeadReading)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_LobbySteadyFrame(benchmark::State& state) {
    auto rt = runtime("ride-bench-lobby");
    rt->call("AppToOrvo", "obtainSceneType", "11");
    settle(*rt, 10 * 60);
    if (!pk::LobbyCtrl::Instance || !room::RaceSocketCtrl::Instance) {
        state.SkipWithError("the lobby did not open");
        return;
    }
    const double quiet = steadyFrames(state, *rt, [] { return std::size_t(0); });   // nothing sent to the room
    bench::goal(state, {"lobby_quiet_frame_allocs", 0, "allocs"}, quiet);
}
BENCHMARK(BM_LobbySteadyFrame)->Unit(benchmark::kMicrosecond)->Iterations(1200);
RIDE_BENCH_GOAL(BM_LobbySteadyFrame);

} // namespace
