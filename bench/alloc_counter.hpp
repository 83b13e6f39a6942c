#pragma once
// Counts heap allocations in the benchmark binary, so a steady frame can be shown to make none.
#include <cstdint>

namespace bench {
// Every thread's.
std::uint64_t allocationCount();
// The calling thread's only: a frame's own allocations, without the background work (the
// database and network threads) that happens to run at the same time.
std::uint64_t threadAllocationCount();
}
