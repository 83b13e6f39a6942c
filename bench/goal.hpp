#pragma once
// A goal is a figure a benchmark measures and the limit it must stay within. The benchmark
// states both where it measures (the limit as a constant beside it, once) and reports the figure
// with `goal`; `ride_bench --check` (`./run bench --check`) runs every benchmark marked with
// RIDE_BENCH_GOAL and prints one line per goal.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

// Met when the figure is at most the limit: every goal is written that way round (a ratio
// where two figures are compared, 0 for "no allocations").
struct Goal {
    std::string name;
    double limit = 0;
    std::string unit;   // printed after both numbers: "us", "ms", "allocs"
};

struct GoalResult {
    Goal goal;
    double figure = 0;
    bool met() const { return figure <= goal.limit; }   // NaN is never met
};

// Records the figures for `--check` and shows their goal lines on the benchmark's row: one
// call per run of a benchmark, with every goal it measures.
void goal(benchmark::State& state, std::initializer_list<GoalResult> measured);
inline void goal(benchmark::State& state, const Goal& g, double figure) { goal(state, {GoalResult{g, figure}}); }

// A benchmark that states its target in words only (no checked figure).
inline void goal(benchmark::State& state, const std::string& text) { state.SetLabel("goal: " + text); }

// "goal NAME: FIGURE against LIMIT: met|missed"
std::string goalLine(const GoalResult& r);

bool markGoalBenchmark(const char* function);
const std::vector<std::string>& goalBenchmarks();
const std::vector<GoalResult>& goalResults();

} // namespace bench

// After BENCHMARK(fn): fn measures at least one goal, so `--check` runs it.
#define RIDE_BENCH_GOAL(fn) [[maybe_unused]] static const bool ride_goal_##fn = ::bench::markGoalBenchmark(#fn)
