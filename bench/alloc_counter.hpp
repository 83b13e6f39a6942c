#pragma once
// Counts heap allocations in the benchmark binary, so a steady frame can be shown to make none.
#include <cstdint>

namespace bench {
std::uint64_t allocationCount();
}
