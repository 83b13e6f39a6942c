// The shared free ride at full load, headless in virtual time: 100 remote riders reporting
// every 1.2 s and 35 pace riders. The room's reports are handed to the controllers the way the
// link hands them on, without a network.
#include "alloc_counter.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_init.hpp"
#include "goal.hpp"
#include "host/runtime.hpp"
#include "session/process_records.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kRemote = 100;

struct FullRoom {
    std::unique_ptr<host::Runtime> rt;
    std::vector<nlohmann::json> reports;   // one per remote rider, as the room sends them

    FullRoom() {
        host::Settings s;
        s.virtualTime = true;
        s.seed = 3;
        s.dataDir = (std::filesystem::temp_directory_path() / "ride-bench-free").string();
        s.deployment.roomServerUrl = "ws://127.0.0.1:9";   // nobody: the room is played here
        s.deployment.webBaseUrl = "http://127.0.0.1:9/velto/api";
        s.deployment.defaultAvatar = "";
        rt = std::make_unique<host::Runtime>(s);
        rt->world().flush();
        rt->call("AppToOrvo", "obtainSceneType", "6");
        while (!freeride::FreeMotionInit::Instance) rt->frame(rt->frameTicks());
        auto& init = *freeride::FreeMotionInit::Instance;
        session::RaceConfig::socketId = "me";
        init.gameModelStart();
        init.beginCreateNpc(35 - int(init.realPlayerBox->childCount()), 0);
        for (int i = 0; i < kRemote; ++i) {
            std::string id = "rider" + std::to_string(i);
            nlohmann::json r = {{"socketId", id}, {"gameModel", std::to_string(i % 3)}, {"currentPoint", std::to_string(i * 5)},
                                {"playerPath", std::to_string(i % 4)}, {"nickName", "R" + std::to_string(i)}, {"watchType", "0"},
                                {"avator", ""}, {"speed", "22.5"}, {"distance", "1.25"}, {"room", "bikeRoom1"}};
            init.PlayerSocketId.push_back(id);
            init.InstantiationRealPlayer(r);
            reports.push_back(r);
        }
        rt->call("AppToOrvo", "obtainBleData", "20,5,0.3,60,120,0,0,0,0,0");
        for (int i = 0; i < 600; ++i) frame(i);   // warm up: every cache and buffer at size
    }
    // One frame; the reports of a 1.2 s round are spread over its 72 frames.
    void frame(long n) {
        auto* bm = freeride::BroadMessage::Instance;
        const long slot = n % 72;
        for (int i = int(slot * kRemote / 72); i < int((slot + 1) * kRemote / 72); ++i) {
            bm->changeNetPlayerPosition(reports[std::size_t(i)]);
            bm->changePlayerPanelInfo(reports[std::size_t(i)]);
        }
        rt->frame(rt->frameTicks());
    }
};

void BM_FreeRideFullRoomFrame(benchmark::State& state) {
    bench::goal(state, "median headless frame under 100 us, 0 allocations in a frame without a report");
    FullRoom room;
    std::vector<double> us;
    long n = 0;
    std::uint64_t quietAllocs = 0, quietFrames = 0;
    for (auto _ : state) {
        const bool quiet = n % 72 >= 71;   // no report is due in this frame
        const std::uint64_t before = bench::allocationCount();
        const auto t0 = std::chrono::steady_clock::now();
        room.frame(n++);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (quiet) {
            quietAllocs += bench::allocationCount() - before;
            ++quietFrames;
        }
    }
    std::nth_element(us.begin(), us.begin() + std::ptrdiff_t(us.size() / 2), us.end());
    state.counters["median_frame_us"] = us[us.size() / 2];
    state.counters["allocs_per_quiet_frame"] = quietFrames ? double(quietAllocs) / double(quietFrames) : 0;
    state.counters["riders"] = double(freeride::FreeMotionInit::Instance->realPlayerBox->childCount());
}
BENCHMARK(BM_FreeRideFullRoomFrame)->Iterations(3600)->Unit(benchmark::kMicrosecond);

// The main thread's share of one "obtainPlayerTransform" of 100 known riders: every entry
// checked and handed to its rider and rank entry (the link spreads them 0.2 s apart).
void BM_FreeRideOneReportOfAHundred(benchmark::State& state) {
    bench::goal(state, "the main-thread cost of one report list of 100 entries");
    FullRoom room;
    auto& init = *freeride::FreeMotionInit::Instance;
    auto* bm = freeride::BroadMessage::Instance;
    nlohmann::json list = {{"raceDataList", room.reports}};
    for (auto _ : state) {
        for (const auto& entry : list["raceDataList"]) {
            std::string id = entry["socketId"].get<std::string>();
            if (!init.knows(id) || !init.unusableReport(entry).empty()) continue;
            bm->changeNetPlayerPosition(entry);
            bm->changePlayerPanelInfo(entry);
        }
    }
}
BENCHMARK(BM_FreeRideOneReportOfAHundred)->Unit(benchmark::kMicrosecond);

} // namespace
