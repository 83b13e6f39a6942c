// Path-following riders at the top level against the same riders under containers (the free
// ride's and the head-to-head race's rider boxes), 10 to 10,000 of them. Both worlds step in
// alternation inside one benchmark, so the ratio compares like with like.
#include "alloc_counter.hpp"
#include "goal.hpp"
#include "engine/anim/animator.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/physics/physics.hpp"
#include "engine/world/world.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Fills `w` with one scene whose only variable is the riders' parent: rider i goes under box i %
// 3, so riders 0, 3 and 6 share the first box. Without containers all three entries stay null and
// each rider is created with a null parent.
void buildRiders(engine::World& w, int count, bool underContainers) {
    auto& track = w.create("track");
    auto& path = track.add<engine::Path>();
    for (int i = 0; i < 200; ++i) {
        float t = float(i) / 200 * 6.2831853f;
        // An ellipse of 200 points, 100 by 60 in the xz plane: i = 50 gives about (0, 0, 60). The
        // last point, i = 199, stops one step before the first, so no point is there twice.
        path.points.push_back({std::cos(t) * 100, 0, std::sin(t) * 60});
    }
    path.rebuild();
    engine::Object* boxes[3] = {nullptr, nullptr, nullptr};
    if (underContainers) {
        const char* names[3] = {"NPCBox", "realPlayerBox", "PlayerBox"};
        for (int b = 0; b < 3; ++b) {
            auto& box = w.create(names[b]);
            box.setLocalPosition({float(b) * 4 - 4, 0.5f, float(b) * -3});
            box.setLocalRotation(engine::fromEuler({0, float(b) * 15, 0}));
            boxes[b] = &box;
        }
    }
    // A fixed seed and the same two draws for each rider give both worlds equal start points and
    // speeds. A draw made in only one of the two layouts would shift every rider after it and
    // spoil the ratio.
    engine::Rng rng(5);
    for (int i = 0; i < count; ++i) {
        auto& rider = w.create("rider" + std::to_string(i), boxes[i % 3]);
        w.create("tag", &rider).setLocalPosition({0, 2, 0});
        auto& f = rider.add<engine::PathFollower>();
        f.path = &path;
        f.startPoint = rng.range(0, 200);
        f.speed = rng.range(6.0f, 11.0f);
        rider.add<engine::Collider>().radius = 0.5f;
        rider.add<engine::Animator>().setFloat("Speed", f.speed);
    }
    auto& gate = w.create("beginPoint");
    gate.setLocalPosition({100, 0, 0});
    gate.add<engine::TriggerVolume>().halfExtents = {6, 3, 0.5f};
}

double frameMicros(engine::World& w) {
    auto t0 = std::chrono::steady_clock::now();
    w.frame(50);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Reorders `v`, so the samples lose their frame order, and needs at least one of them. An even
// count gives the upper middle value: of four samples, the third smallest.
double median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

constexpr double kBoxedRatio = 1.2;        // riders under containers against the same at the top
constexpr double kBoxedUs10000 = 400;      // a frame of 10,000 riders under containers

void BM_RidersTopLevelVsUnderContainers(benchmark::State& state) {
    const int n = int(state.range(0));
    engine::World top(3000, 1), boxed(3000, 1);
    buildRiders(top, n, false);
    buildRiders(boxed, n, true);
    for (int i = 0; i < 120; ++i) {   // warm: every buffer at its size
        top.frame(50);
        boxed.frame(50);
    }
    std::vector<double> topUs, boxedUs;
    // Room for every sample is taken before the loop: a vector growing in `push_back` would fall
    // between the two allocation readings and count against the frames.
    topUs.reserve(std::size_t(state.max_iterations));
    boxedUs.reserve(std::size_t(state.max_iterations));
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        std::uint64_t before = bench::allocationCount();
        topUs.push_back(frameMicros(top));
        boxedUs.push_back(frameMicros(boxed));
        allocs += bench::allocationCount() - before;
    }
    const double frames = double(topUs.size());
    const double t = median(topUs), b = median(boxedUs);
    state.counters["top_us"] = t;
    state.counters["boxed_us"] = b;
    state.counters["ratio"] = t > 0 ? b / t : 0;
    // Each iteration runs one frame in both worlds, so the count is shared over 2 * frames: 30
    // allocations in 15 iterations make 1 per frame.
    state.counters["allocs_per_frame"] = double(allocs) / (2 * frames);
    const std::string riders = std::to_string(n);
    const bench::Goal ratio{"riders_boxed_ratio_" + riders, kBoxedRatio, ""};
    const bench::Goal allocations{"riders_" + riders + "_allocs", 0, "allocs"};
    // The limit in microseconds is set for 10,000 riders alone; smaller counts are held to the
    // ratio and to zero allocations.
    if (n == 10000)
        bench::goal(state, {{ratio, b / t}, {{"riders_boxed_10000", kBoxedUs10000, "us"}, b}, {allocations, double(allocs) / (2 * frames)}});
    else
        bench::goal(state, {{ratio, b / t}, {allocations, double(allocs) / (2 * frames)}});
}
BENCHMARK(BM_RidersTopLevelVsUnderContainers)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
RIDE_BENCH_GOAL(BM_RidersTopLevelVsUnderContainers);

} // namespace
