#pragma once
// The run's figures as lines of text; the last one has a fixed form for scripts:
// riders N p50 <ms> p99 <ms> max <ms> lost <n> reconnects <n>.
#include "fleet.hpp"
#include "options.hpp"

#include <cstdio>

namespace bots {

void printReport(std::FILE* out, const Options& o, const RunResult& r);

} // namespace bots
