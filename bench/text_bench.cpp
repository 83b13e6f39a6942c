// Text under a chat flood: the free ride in a 1280 x 720 window with one software-GL thread,
// first without chat, then while 1,000 chat lines of characters never seen before arrive, one a
// frame (40 fly at once, each 20 distinct CJK characters: 20,000 new glyphs in all). The figure
// is what the flood adds to the process's CPU time per frame. Before the glyph pages were packed
// anew between frames, such a flood filled the atlas every frame and each frame started over.
#include "bench_window.hpp"
#include "freeride/barrage_input_ctrl.hpp"
#include "freeride/free_motion_init.hpp"
#include "goal.hpp"
#include "engine/world/world.hpp"
#include "host/runtime.hpp"
#include "measure.hpp"
#include "session/process_records.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const bench::Goal kFloodGoal{"chat_flood_extra_cpu_one_render_thread", 1.0, "ms"};
constexpr int kLines = 1000, kCharsPerLine = 20;

std::unique_ptr<host::Runtime> freeRide() {
    host::Settings s;
    s.virtualTime = true;
    s.seed = 5;
    s.dataDir = (std::filesystem::temp_directory_path() / "ride-bench-text").string();
    s.deployment.roomServerUrl = "ws://127.0.0.1:9";   // nobody: the chat is handed in here
    s.deployment.webBaseUrl = "http://127.0.0.1:9/velto/api";
    s.deployment.defaultAvatar = "";
    auto rt = std::make_unique<host::Runtime>(s);
    rt->world().flush();
    rt->call("AppToOrvo", "obtainSceneType", "6");
    while (!freeride::FreeMotionInit::Instance || !freeride::BarrageInputCtrl::Instance) rt->frame(rt->frameTicks());
    session::RaceConfig::socketId = "me";
    freeride::FreeMotionInit::Instance->gameModelStart();
    rt->call("AppToOrvo", "obtainBleData", "20,5,0.3,60,120,0,0,0,0,0");
    return rt;
}

void appendUtf8(std::string& s, char32_t c) {
    s += char(0xe0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3f));
    s += char(0x80 | (c & 0x3f));
}

// Line `n` of the flood: characters no line before it had (in a round; the next round's are
// new again to the atlas, which keeps only what the last frame drew).
std::string floodLine(int n) {
    std::string s;
    for (int i = 0; i < kCharsPerLine; ++i) appendUtf8(s, char32_t(0x4e00 + n * kCharsPerLine + i));
    return s;
}

// range(0) 1: every line new characters (the goal); 0: every line the same ones, for comparison.
void BM_ChatFloodOfNewCjkCharactersWindowedCpuOneRenderThread(benchmark::State& state) {
    const bool fresh = state.range(0) == 1;
    if (!fresh) state.SetLabel("for comparison: the same flood with the same 20 characters in every line");
    ::setenv("LP_NUM_THREADS", "1", 1);
    auto rt = freeRide();
    auto window = bench::window1280x720(state, *rt);
    if (!window) return;
    for (int i = 0; i < 120; ++i) rt->frame(rt->frameTicks());   // every mesh, texture and picture made
    auto& chat = *freeride::BarrageInputCtrl::Instance;
    auto threadCpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::vector<double> mainQuiet, mainFlooded;
    auto framesCpu = [&](int frames, bool flood) {
        const double cpu0 = bench::processCpuMs(), main0 = threadCpuMs();
        for (int i = 0; i < frames; ++i) {
            if (flood) chat.CreateItem(floodLine(fresh ? i : 0));
            rt->frame(rt->frameTicks());
        }
        (flood ? mainFlooded : mainQuiet).push_back((threadCpuMs() - main0) / frames);
        return (bench::processCpuMs() - cpu0) / frames;
    };
    // Rounds of the flood, then no chat (the lines still flying taken away), in one sitting so
    // the machine's load weighs on both alike; the median round's difference is the figure.
    std::vector<double> quiet, flooded, extra;
    for (auto _ : state) {
        const int rounds = fresh ? 3 : 1;
        for (int r = 0; r < rounds; ++r) {
            flooded.push_back(framesCpu(kLines, true));
            engine::World& w = rt->world();
            for (std::size_t i = 0; i < chat.parent->childCount(); ++i) w.destroy(chat.parent->child(i));
            rt->frame(rt->frameTicks());
            quiet.push_back(framesCpu(300, false));
            extra.push_back(flooded.back() - quiet.back());
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double figure = median(extra);
    state.counters["no_chat_ms_per_frame"] = median(quiet);
    state.counters["flood_ms_per_frame"] = median(flooded);
    state.counters["chat_flood_extra_ms_per_frame"] = figure;
    std::vector<double> mainExtra;
    for (std::size_t i = 0; i < mainQuiet.size(); ++i) mainExtra.push_back(mainFlooded[i] - mainQuiet[i]);
    state.counters["main_thread_extra_ms_per_frame"] = median(mainExtra);
    if (fresh) bench::goal(state, kFloodGoal, figure);
}
BENCHMARK(BM_ChatFloodOfNewCjkCharactersWindowedCpuOneRenderThread)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
RIDE_BENCH_GOAL(BM_ChatFloodOfNewCjkCharactersWindowedCpuOneRenderThread);

} // namespace
