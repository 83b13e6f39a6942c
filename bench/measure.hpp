#pragma once
// What the benchmarks measure beside time: the process's CPU time, and the allocations one call
// makes on the calling thread.
#include "alloc_counter.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

#include <time.h>

namespace bench {

// Every thread's CPU time so far, in milliseconds: software GL works on threads of its own.
inline double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs `call` once an iteration; the calling thread's allocations per call, without the
// background threads' work that happens to run meanwhile.
template <class Call> double threadAllocationsPerCall(benchmark::State& state, Call&& call) {
    std::uint64_t allocs = 0, calls = 0;
    for (auto _ : state) {
        const std::uint64_t before = threadAllocationCount();
        call();
        allocs += threadAllocationCount() - before;
        ++calls;
    }
    return calls ? double(allocs) / double(calls) : 0;
}

} // namespace bench
