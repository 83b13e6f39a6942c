// A whole four-lap race in "bike1" at a steady reported 20, headless in virtual time, from the
// scene load to the final ranking.
#include "host/runtime.hpp"
#include "race/move_player.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void BM_WholeRaceBike1(benchmark::State& state) {
    double simulated = 0;
    for (auto _ : state) {
        host::Settings s;
        s.virtualTime = true;
        s.seed = 3;
        s.dataDir = (std::filesystem::temp_directory_path() / "ride-bench").string();
        host::Runtime rt(s);
        rt.world().flush();
        rt.call("AppToOrvo", "obtainSceneType", "1");
        bool fed = false;
        int frames = 0;
        while (frames < 60 * 60 * 10) {
            rt.frame(rt.frameTicks());
            ++frames;
            auto* mp = race::movePlayer::instance;
            if (mp && mp->isStart && !fed) {
                rt.call("AppToOrvo", "obtainBleData", "20,5,0.3,60,120,0,0,0,0,0");
                fed = true;
            }
            if (mp && mp->isCompleteGame) break;
        }
        simulated = rt.world().time();
    }
    state.counters["simulated_s"] = simulated;
}
BENCHMARK(BM_WholeRaceBike1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
