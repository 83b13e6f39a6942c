#pragma once
// Each benchmark that measures a goal states it on its own row, so one run of `./run bench`
// shows every figure beside what it must reach.
#include <benchmark/benchmark.h>

#include <string>

namespace bench {

inline void goal(benchmark::State& state, const std::string& text) { state.SetLabel("goal: " + text); }

} // namespace bench
