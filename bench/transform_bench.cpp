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

#include <chrono>
#include <cmath>
#include <string>

namespace {

// Both worlds draw from the same seed in the same order, so rider i gets the same start point and
// speed in each, and only its parent differs. The track goes first because every follower keeps a
// pointer to its path.
void buildRiders(engine::World& w, int count, bool underContainers) {
    auto& track = w.create("track");
    auto& path = track.add<engine::Path>();
    for (int i = 0; i < 200; ++i) {
        // An angle around an ellipse of half-axes 100 and 60: i = 50 gives a quarter turn, the
        // point (0, 0, 60). The last step is i = 199, so the first point is not repeated.
        float t = float(i) / 200 * 6.2831853f;
        path.points.push_back({std::cos(t) * 100, 0, std::sin(t) * 60});
    }
    path.rebuild();
    engine::Object* boxes[3] = {nullptr, nullptr, nullptr};
    if (underContainers) {
        const char* names[3] = {"NPCBox", "realPlayerBox", "PlayerBox"};
        for (int b = 0; b < 3; ++b) {
            auto& box = w.create(names[b]);
            // Each box gets its own offset and turn, so the riders' parents differ from one
            // another: b = 0 sits at (-4, 0.5, 0) unturned, b = 2 at (4, 0.5, -6) with an angle of
            // 30.
            box.setLocalPosition({float(b) * 4 - 4, 0.5f, float(b) * -3});
            box.setLocalRotation(engine::fromEuler({0, float(b) * 15, 0}));
            boxes[b] = &box;
        }
    }
    engine::Rng rng(5);
    for (int i = 0; i < count; ++i) {
        // Riders are dealt round the boxes in turn, so 10 riders split 4, 3 and 3; without
        // containers every entry is null.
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

void BM_RidersTopLevelVsUnderContainers(benchmark::State& state) {
    const int n = int(state.range(0));
    engine::World top(3000, 1), boxed(3000, 1);
    buildRiders(top, n, false);
    buildRiders(boxed, n, true);
    for (int i = 0; i < 120; ++i) {   // warm: every buffer at its size
        top.frame(50);
        boxed.frame(50);
    }
    double topUs = 0, boxedUs = 0;
    std::int64_t frames = 0;
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        // The count spans one frame of each world, which is why the average below divides by twice
        // the iterations.
        std::uint64_t before = bench::allocationCount();
        topUs += frameMicros(top);
        boxedUs += frameMicros(boxed);
        allocs += bench::allocationCount() - before;
        ++frames;
    }
    state.counters["top_us"] = topUs / double(frames);
    state.counters["boxed_us"] = boxedUs / double(frames);
    state.counters["ratio"] = topUs > 0 ? boxedUs / topUs : 0;
    state.counters["allocs_per_frame"] = double(allocs) / double(2 * frames);
    // The absolute time goal is named only for 10,000 riders; smaller counts are held to the ratio
    // and the allocations.
    bench::goal(state, n == 10000 ? "ratio <= 1.2, boxed_us <= 500, 0 allocs" : "ratio <= 1.2, 0 allocs");
}
BENCHMARK(BM_RidersTopLevelVsUnderContainers)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
