// Frame time of the track race "bike1" while racing: the world update alone (headless) and
// the update plus drawing in a 1280 x 720 window (on whatever GL the display offers); and the
// whole process's CPU time per windowed frame with software GL on one render thread.
#include "bench_window.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/world/world.hpp"
#include "freeride/barrage_input_ctrl.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_init.hpp"
#include "goal.hpp"
#include "host/runtime.hpp"
#include "measure.hpp"
#include "pk/pk_init.hpp"
#include "session/process_records.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>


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
    if (state.range(0) == 0) bench::goal(state, {"race_frame_cpu_one_render_thread", 6, "ms"}, cpuMs);
    else state.SetLabel("render scale 1, for comparison");
}

// The X server's CPU time so far, in milliseconds: the display's Xvfb, found by its display
// number among the processes (0 when there is none to find). Its share is what the window's
// pictures cost outside the module.
double xServerCpuMs() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return 0;
    const std::string want = display;   // ":99"
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    double ms = 0;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream cmd(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        std::string args((std::istreambuf_iterator<char>(cmd)), {});
        if (args.rfind("Xvfb", 0) != 0 && args.find("/Xvfb") == std::string::npos) continue;
        bool ours = false;
        for (std::size_t at = 0; at < args.size();) {
            if (std::strcmp(args.c_str() + at, want.c_str()) == 0) ours = true;
            const std::size_t end = args.find('\0', at);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (!ours) continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        unsigned long utime = 0, stime = 0;
        // After the name: state, then fields 4 to 13, then utime and stime (fields 14 and 15).
        if (std::sscanf(line.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
            ms = double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
        break;
    }
    closedir(proc);
    return ms;
}

// Process CPU (and the X server's beside it) per windowed frame with one llvmpipe thread at
// the default render scale, over the benchmark's frames; `step` runs one frame.
template <class Step> void drawnFrames(benchmark::State& state, Step step, const bench::Goal& goal) {
    for (int i = 0; i < 60; ++i) step();   // every mesh, texture and picture made
    const double cpu0 = bench::processCpuMs(), x0 = xServerCpuMs();
    long frames = 0;
    for (auto _ : state) {
        step();
        ++frames;
    }
    const double cpu = (bench::processCpuMs() - cpu0) / double(frames);
    state.counters["process_cpu_ms_per_frame"] = cpu;
    state.counters["x_server_cpu_ms_per_frame"] = (xServerCpuMs() - x0) / double(frames);
    bench::goal(state, goal, cpu);
}

std::unique_ptr<host::Runtime> roomRuntime(const char* folder, std::uint64_t seed) {
    host::Settings s;
    s.virtualTime = true;
    s.seed = seed;
    s.dataDir = (std::filesystem::temp_directory_path() / folder).string();
    s.deployment.roomServerUrl = "ws://127.0.0.1:9";   // nobody: the room is played here
    s.deployment.webBaseUrl = "http://127.0.0.1:9/velto/api";
    s.deployment.defaultAvatar = "";
    auto rt = std::make_unique<host::Runtime>(s);
    rt->world().flush();
    return rt;
}

// A full free-ride room: a shard's 49 remote riders reporting every 1.2 s, 35 pace riders, the
// ranking, the minimap with every marker, and a chat line every two seconds.
struct DrawnRoom {
    std::unique_ptr<host::Runtime> rt = roomRuntime("ride-bench-drawn-room", 3);
    std::vector<nlohmann::json> reports;
    long n = 0;
    DrawnRoom() {
        rt->call("AppToOrvo", "obtainSceneType", "6");
        while (!freeride::FreeMotionInit::Instance) rt->frame(rt->frameTicks());
        auto& init = *freeride::FreeMotionInit::Instance;
        session::RaceConfig::socketId = "me";
        init.gameModelStart();
        init.beginCreateNpc(35 - int(init.realPlayerBox->childCount()), 0);
        for (int i = 0; i < 49; ++i) {
            std::string id = "rider" + std::to_string(i);
            nlohmann::json r = {{"socketId", id}, {"gameModel", std::to_string(i % 3)}, {"currentPoint", std::to_string(i * 5)},
                                {"playerPath", std::to_string(i % 4)}, {"nickName", "骑手" + std::to_string(i)}, {"watchType", "0"},
                                {"avator", ""}, {"speed", "22.5"}, {"distance", "1.25"}, {"room", "bikeRoom1"}};
            init.PlayerSocketId.push_back(id);
            init.InstantiationRealPlayer(r);
            reports.push_back(r);
        }
        rt->call("AppToOrvo", "obtainBleData", "20,5,0.3,60,120,0,0,0,0,0");
    }
    void frame() {
        auto* bm = freeride::BroadMessage::Instance;
        const long slot = n % 72;   // a round of reports comes in over 60 of every 72 frames
        const int first = int(slot * 49 / 60), last = slot < 60 ? int((slot + 1) * 49 / 60) : first;
        for (int i = first; i < last; ++i) {
            bm->changeNetPlayerPosition(reports[std::size_t(i)]);
            bm->changePlayerPanelInfo(reports[std::size_t(i)]);
        }
        if (!std::getenv("NOCHAT") && n % 120 == 0 && freeride::BarrageInputCtrl::Instance)
            freeride::BarrageInputCtrl::Instance->CreateItem("今天骑得真开心 great ride " + std::to_string(n / 120));
        if (n % 30 == 0) rt->call("AppToOrvo", "obtainBleData", "20,5,0.3,60,120,0,0,0,0,0");
        ++n;
        rt->frame(rt->frameTicks());
    }
};

void BM_FreeRideFullRoomDrawnCpuOneRenderThread(benchmark::State& state) {
    ::setenv("LP_NUM_THREADS", "1", 1);
    DrawnRoom room;
    auto window = bench::window1280x720(state, *room.rt);
    if (!window) return;
    // A full free-ride room: 49 remote and 35 pace riders, ranking, minimap, chat.
    drawnFrames(state, [&] { room.frame(); }, {"free_ride_full_room_frame_cpu_one_render_thread", 10, "ms"});
}

// A thousand riders in view of the free ride: the room's own and 1,000 more standing along
// the routes ahead, from next to the user to a kilometre away.
void BM_ThousandRidersDrawnCpuOneRenderThread(benchmark::State& state) {
    ::setenv("LP_NUM_THREADS", "1", 1);
    DrawnRoom room;
    auto& init = *freeride::FreeMotionInit::Instance;
    engine::World& w = room.rt->world();
    const engine::Object* rider = nullptr;
    for (std::size_t i = 0; i < init.realPlayerBox->childCount() && !rider; ++i) rider = init.realPlayerBox->child(i);
    engine::Object& crowd = w.create("BenchCrowd");
    if (rider && !init.Paths.empty()) {
        for (int i = 0; i < 1000; ++i) {
            engine::Object& copy = w.instantiate(*rider, &crowd);
            if (auto* f = copy.get<engine::PathFollower>()) f->speed = 0;
            const auto& pts = init.Paths[std::size_t(i) % init.Paths.size()]->points;
            if (pts.empty()) continue;
            const engine::Vec3 p = pts[std::size_t(i / int(init.Paths.size()) * 2) % pts.size()];
            copy.setLocalPosition({p.x + float(i % 3) * 2 - 2, p.y, p.z});
        }
    }
    room.rt->frame(room.rt->frameTicks());
    state.counters["riders"] = double(crowd.childCount() + init.realPlayerBox->childCount());
    auto window = bench::window1280x720(state, *room.rt);
    if (!window) return;
    drawnFrames(state, [&] { room.frame(); }, {"thousand_riders_frame_cpu_one_render_thread", 16, "ms"});
}

// The head-to-head race under way, its course's scenery in view.
void BM_HeadToHeadDrawnCpuOneRenderThread(benchmark::State& state) {
    ::setenv("LP_NUM_THREADS", "1", 1);
    auto rt = roomRuntime("ride-bench-drawn-pk", 5);
    session::RaceConfig::socketId = "s0";
    session::ConfigP::socketId = "s0";
    session::ConfigP::pkRoomName = "room1";
    session::ConfigP::loadSceneName = "bikePkRoom";
    rt->world().loadScene("bikePkRoom");
    for (int i = 0; i < 5; ++i) rt->frame(rt->frameTicks());
    auto* init = pk::pkInit::Instance;
    if (!init) { state.SkipWithError("bikePkRoom did not open"); return; }
    for (int i = 0; i < 5; ++i) {
        const std::string id = "s" + std::to_string(i);
        init->InstantiationPlayer({{"socketId", id}, {"isNpc", i ? "true" : "false"}, {"nickName", "N" + id}, {"accountId", "1"},
                                   {"avatar", ""}});
    }
    for (int i = 0; i < 60 * 12; ++i) rt->frame(rt->frameTicks());
    auto window = bench::window1280x720(state, *rt);
    if (!window) return;
    long n = 0;
    drawnFrames(state, [&] {
        if (++n % 30 == 0) rt->call("AppToOrvo", "obtainBleData", "30,5,0.3,60,120,0,0,0,0,0");
        rt->frame(rt->frameTicks());
    }, {"head_to_head_frame_cpu_one_render_thread", 6, "ms"});
}

} // namespace

BENCHMARK(BM_FreeRideFullRoomDrawnCpuOneRenderThread)->Unit(benchmark::kMillisecond)->Iterations(600)->UseRealTime();
RIDE_BENCH_GOAL(BM_FreeRideFullRoomDrawnCpuOneRenderThread);
BENCHMARK(BM_ThousandRidersDrawnCpuOneRenderThread)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
RIDE_BENCH_GOAL(BM_ThousandRidersDrawnCpuOneRenderThread);
BENCHMARK(BM_HeadToHeadDrawnCpuOneRenderThread)->Unit(benchmark::kMillisecond)->Iterations(600)->UseRealTime();
RIDE_BENCH_GOAL(BM_HeadToHeadDrawnCpuOneRenderThread);
BENCHMARK(BM_Bike1Windowed1280x720CpuOneRenderThread)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
RIDE_BENCH_GOAL(BM_Bike1Windowed1280x720CpuOneRenderThread);

// Bounded runs, so every measured frame falls inside the race (it lasts about four and a half
// minutes of module time); wall time, since software GL draws on threads of its own.
BENCHMARK(BM_Bike1RacingHeadless)->Unit(benchmark::kMicrosecond)->Iterations(6000)->UseRealTime();
BENCHMARK(BM_Bike1RacingWindowed)->Unit(benchmark::kMillisecond)->Iterations(600)->UseRealTime();
