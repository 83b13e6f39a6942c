// The shared free ride at full load, headless in virtual time: a room of 100 (or N) riders
// reporting every 1.2 s, of which the module holds the 49 a shard has, and 35 pace riders. Ids
// are as long as the room server's (20 characters: a short id fits a string's own buffer and
// hides the allocations a real one makes). The room's reports are handed to the controllers
// the way the link hands them on, without a network; the own reports go to a link with nobody
// at the end.
#include "alloc_counter.hpp"
#include "bench_window.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "goal.hpp"
#include "host/runtime.hpp"
#include "measure.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/process_records.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>


namespace {

constexpr int kRemote = 100;

// A connection id of the room server's form: 20 characters of the base64url alphabet.
std::string socketIoId(int i) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string id(20, 'A');
    std::uint64_t x = 0x9E3779B97F4A7C15ull * std::uint64_t(std::int64_t(i) + 2);
    for (char& c : id) {
        x ^= x >> 29, x *= 0xBF58476D1CE4E5B9ull, x ^= x >> 32;
        c = kAlphabet[x % 64];
    }
    return id;
}

struct FullRoom {
    std::unique_ptr<host::Runtime> rt;
    std::vector<nlohmann::json> reports;   // one per rider of the room, as the room sends them

    explicit FullRoom(int riders = kRemote) {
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
        session::RaceConfig::socketId = socketIoId(-1);
        init.gameModelStart();
        init.beginCreateNpc(35 - int(init.realPlayerBox->childCount()), 0);
        for (int i = 0; i < riders; ++i) {
            std::string id = socketIoId(i);
            nlohmann::json r = {{"socketId", id}, {"gameModel", std::to_string(i % 3)}, {"currentPoint", std::to_string(i * 5)},
                                {"playerPath", std::to_string(i % 4)}, {"nickName", "R" + std::to_string(i)}, {"watchType", "0"},
                                {"avator", ""}, {"speed", "22.5"}, {"distance", "1.25"}, {"room", "bikeRoom1"}};
            if (init.remoteRiders() < freeride::FreeMotionInit::kMaxRemoteRiders) {   // the rest are refused
                init.PlayerSocketId.push_back(id);
                init.InstantiationRealPlayer(r);
            }
            reports.push_back(r);
        }
        rt->call("AppToOrvo", "obtainBleData", "20,5,0.3,60,120,0,0,0,0,0");
        for (int i = 0; i < 600; ++i) frame(i);   // warm up: every cache and buffer at size
    }
    // One frame. The reports of a 1.2 s round (72 frames) come in over its first 60 frames, so
    // the last 12 are frames in which nothing arrives. Returns whether a report came in.
    bool frame(long n) {
        auto* bm = freeride::BroadMessage::Instance;
        const long slot = n % 72;
        const long size = long(reports.size());
        const int first = int(slot * size / 60), last = slot < 60 ? int((slot + 1) * size / 60) : first;
        for (int i = first; i < last; ++i) {
            bm->changeNetPlayerPosition(reports[std::size_t(i)]);
            bm->changePlayerPanelInfo(reports[std::size_t(i)]);
        }
        rt->frame(rt->frameTicks());
        return last > first;
    }
};

// Allocations of one kind of frame, counted on the main thread (the frame's own work, not the
// database or network threads running beside it).
struct FrameKind {
    std::uint64_t frames = 0, allocs = 0;
    void add(std::uint64_t a) { ++frames, allocs += a; }
    double perFrame() const { return frames ? double(allocs) / double(frames) : 0; }
};

void BM_FreeRideFullRoomFrame(benchmark::State& state) {
    bench::goal(state, "median headless frame under 100 us, allocs_per_quiet_frame 0 (no report in or out, no 10 s sample)");
    FullRoom room;
    auto& ui = *freeride::FreeMotionUICtrl::Instance;
    auto& link = *room::RaceSocketCtrl::Instance;
    std::vector<double> us;
    us.reserve(std::size_t(state.max_iterations));   // the loop itself allocates nothing
    long n = 0;
    FrameKind all, quiet;
    for (auto _ : state) {
        const std::size_t samplesBefore = ui.PaceList.size();
        const std::uint64_t emitsBefore = link.emitted;
        const std::uint64_t before = bench::threadAllocationCount();
        const auto t0 = std::chrono::steady_clock::now();
        const bool reportIn = room.frame(n++);
        const auto t1 = std::chrono::steady_clock::now();
        const std::uint64_t allocs = bench::threadAllocationCount() - before;
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        const bool reportOut = link.emitted != emitsBefore, sampled = ui.PaceList.size() != samplesBefore;
        all.add(allocs);
        if (!reportIn && !reportOut && !sampled) quiet.add(allocs);
    }
    std::nth_element(us.begin(), us.begin() + std::ptrdiff_t(us.size() / 2), us.end());
    state.counters["median_frame_us"] = us[us.size() / 2];
    state.counters["allocs_per_quiet_frame"] = quiet.perFrame();
    state.counters["quiet_frames"] = double(quiet.frames);
    state.counters["allocs_per_frame"] = all.perFrame();
    state.counters["riders"] = double(freeride::FreeMotionInit::Instance->realPlayerBox->childCount());
}
BENCHMARK(BM_FreeRideFullRoomFrame)->Iterations(3600)->Unit(benchmark::kMicrosecond);

// The same room drawn in a 1280 x 720 window: the world, the ranking and the minimap with a
// marker for each of the 136 riders. The main thread's allocations include the GL driver's.
void BM_FreeRideFullRoomWindowed(benchmark::State& state) {
    // Not a goal: the software GL driver and X allocate on this thread inside every drawn frame.
    state.SetLabel("for comparison: a full room drawn with one software-GL thread; its allocations include the GL driver's and X's");
    ::setenv("LP_NUM_THREADS", "1", 1);   // what a small machine pays, as the track race's figure
    FullRoom room;
    auto window = bench::window1280x720(state, *room.rt);
    if (!window) return;
    auto& link = *room::RaceSocketCtrl::Instance;
    long n = 0;
    for (int i = 0; i < 120; ++i) room.frame(n++);   // every mesh, texture and picture made
    FrameKind all, quiet;
    const double cpu0 = bench::processCpuMs();
    for (auto _ : state) {
        const std::uint64_t emitsBefore = link.emitted;
        const std::uint64_t before = bench::threadAllocationCount();
        const bool reportIn = room.frame(n++);
        const std::uint64_t allocs = bench::threadAllocationCount() - before;
        all.add(allocs);
        if (!reportIn && link.emitted == emitsBefore) quiet.add(allocs);
    }
    state.counters["process_cpu_ms_per_frame"] = (bench::processCpuMs() - cpu0) / double(all.frames);
    state.counters["allocs_per_quiet_frame"] = quiet.perFrame();
    state.counters["allocs_per_frame"] = all.perFrame();
}
BENCHMARK(BM_FreeRideFullRoomWindowed)->Iterations(720)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main thread's share of one "obtainPlayerTransform" of N riders, entry by entry as the link
// applies them when their time comes: the 49 held riders updated (found by id through an index),
// the others refused at once (the module holds no more). The cost of an entry must not grow with
// the room, and an entry of a known rider builds nothing.
void BM_FreeRideOneListEntryByEntry(benchmark::State& state) {
    bench::goal(state, "0 allocs_per_entry with 20-character ids, ns_per_entry flat from 50 to 1,000 riders (O(N) a list)");
    const int riders = int(state.range(0));
    FullRoom room(riders);
    auto& link = *room::RaceSocketCtrl::Instance;
    const nlohmann::json list = room.reports;
    std::uint64_t allocs = 0, entries = 0;
    double ns = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::threadAllocationCount();
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& entry : list) link.applyEntry(entry);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        allocs += bench::threadAllocationCount() - before;
        entries += list.size();
    }
    state.counters["allocs_per_entry"] = entries ? double(allocs) / double(entries) : 0;
    state.counters["ns_per_entry"] = entries ? ns / double(entries) : 0;
    state.counters["riders_held"] = double(freeride::FreeMotionInit::Instance->remoteRiders());
}
BENCHMARK(BM_FreeRideOneListEntryByEntry)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The room's lists through the link's own delivery: a list of N riders arrives every 1.2 s (72
// frames) and the link spreads its entries over the next second. Every frame is timed, the
// arrival frames with the rest; the entries waiting are read after each frame.
void BM_FreeRideListsThroughTheLink(benchmark::State& state) {
    bench::goal(state, "at 1,000 riders p99 frame under 1 ms (no frame carries a burst), waiting entries never above one list");
    const int riders = int(state.range(0));
    FullRoom room(riders);
    auto& link = *room::RaceSocketCtrl::Instance;
    const nlohmann::json sent = {{"raceDataList", room.reports}};
    nlohmann::json next = sent;   // the socket's thread parses each list; its copy is made outside the timing
    std::vector<double> us;
    us.reserve(std::size_t(state.max_iterations));
    std::size_t mostWaiting = 0;
    long n = 0;
    for (auto _ : state) {
        const bool arrives = n++ % 72 == 0;
        const auto t0 = std::chrono::steady_clock::now();
        if (arrives) link.obtainPlayerTransform(next);
        room.rt->frame(room.rt->frameTicks());
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        mostWaiting = std::max(mostWaiting, link.waitingEntries());
        if (arrives) next = sent;
    }
    std::sort(us.begin(), us.end());
    state.counters["median_frame_us"] = us[us.size() / 2];
    state.counters["p99_frame_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["max_frame_us"] = us.back();
    state.counters["most_waiting_entries"] = double(mostWaiting);
    state.counters["list_entries"] = double(riders);
}
BENCHMARK(BM_FreeRideListsThroughTheLink)->Arg(100)->Arg(1000)->Iterations(3600)->Unit(benchmark::kMicrosecond);

// The own rider's report to the room, every 1.2 s: built and handed to the link.
void BM_FreeRideOwnReport(benchmark::State& state) {
    bench::goal(state, "the allocations of one own position report");
    FullRoom room;
    auto& init = *freeride::FreeMotionInit::Instance;
    state.counters["allocs_per_report"] = bench::threadAllocationsPerCall(state, [&] { init.sendMyPositon(); });
}
BENCHMARK(BM_FreeRideOwnReport)->Unit(benchmark::kMicrosecond)->Iterations(200);

// One reading of the host in the full room: the screen's figures and the own rider's speed.
void BM_FreeRideReading(benchmark::State& state) {
    bench::goal(state, "0 allocs_per_reading");
    FullRoom room;
    state.counters["allocs_per_reading"] =
        bench::threadAllocationsPerCall(state, [&] { room.rt->call("AppToOrvo", "obtainBleData", "20,5,0.3,60,120,0,0,0,0,0"); });
}
BENCHMARK(BM_FreeRideReading)->Unit(benchmark::kMicrosecond)->Iterations(600);

} // namespace
