// The engine's steady frame: 1,000 riders following closed paths, each with a collider, against
// ten trigger volumes.
#include "alloc_counter.hpp"
#include "engine/anim/animator.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/physics/physics.hpp"
#include "engine/world/world.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct Counter : engine::Behaviour {
    int entered = 0;
    void onTriggerEnter(engine::Object&) override { ++entered; }
    bool wantsUpdate() const override { return false; }
};

void buildWorld(engine::World& w) {
    auto& track = w.create("track");
    auto& path = track.add<engine::Path>();
    for (int i = 0; i < 200; ++i) {
        // The angle is i/200 of a full turn in radians: i = 50 gives a quarter turn, the point (0,
        // 0, 60). Point 200 would fall on point 0 again, so the loop stops at 199.
        float t = float(i) / 200 * 6.2831853f;
        path.points.push_back({std::cos(t) * 100, 0, std::sin(t) * 60});
    }
    path.rebuild();
    for (int g = 0; g < 10; ++g) {
        auto& gate = w.create("gate" + std::to_string(g));
        // Gate g has the angle of path point 20 * g, so every gate is centred on the riders' path.
        float t = float(g) / 10 * 6.2831853f;
        gate.setLocalPosition({std::cos(t) * 100, 0, std::sin(t) * 60});
        gate.add<engine::TriggerVolume>().halfExtents = {6, 3, 0.5f};
    }
    // A fixed seed gives each build the same start points and speeds, so runs stay comparable.
    engine::Rng rng(5);
    for (int i = 0; i < 1000; ++i) {
        auto& rider = w.create("rider" + std::to_string(i));
        auto& f = rider.add<engine::PathFollower>();
        // A raw pointer into the track's component: it must stay at that address while riders
        // follow it.
        f.path = &path;
        f.startPoint = rng.range(0, 200);
        f.speed = rng.range(6.0f, 11.0f);
        rider.add<engine::Collider>().radius = 0.5f;
        rider.add<engine::Animator>().setFloat("Speed", f.speed);
        rider.add<Counter>();
    }
}

void BM_SteadyFrame1000Riders(benchmark::State& state) {
    engine::World w(3000, 1);
    buildWorld(w);
    for (int i = 0; i < 120; ++i) w.frame(50);   // warm: every buffer at its size
    std::uint64_t before = bench::allocationCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        w.frame(50);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::allocationCount() - before) / double(frames);
}
BENCHMARK(BM_SteadyFrame1000Riders)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TenVirtualMinutes1000Riders(benchmark::State& state) {
    // World construction and teardown fall inside the timed iteration.
    for (auto _ : state) {
        engine::World w(3000, 1);
        buildWorld(w);
        // 36,000 frames of 50 ticks are 1,800,000 ticks, which at 3,000 a second make 600 s.
        for (int i = 0; i < 10 * 60 * 60; ++i) w.frame(50);
        benchmark::DoNotOptimize(w.time());
    }
}
BENCHMARK(BM_TenVirtualMinutes1000Riders)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
