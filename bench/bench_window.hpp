#pragma once
// The benchmarks' window: 1280 x 720, drawing every frame, on whatever display `./run bench` lends.
#include "app/window/window_host.hpp"
#include "host/runtime.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace bench {

// Null, with the benchmark skipped and told why, when no window can be had.
inline std::unique_ptr<app::WindowHost> window1280x720(benchmark::State& state, host::Runtime& rt, float renderScale = 0) {
    app::WindowOptions opts;
    opts.width = 1280;
    opts.height = 720;
    opts.drawEveryFrame = true;
    opts.renderScale = renderScale;   // 0: the default for this GL
    auto window = app::attachWindow(rt, opts);
    if (!window) state.SkipWithError("no display: run under xvfb-run for the windowed figure");
    return window;
}

} // namespace bench
