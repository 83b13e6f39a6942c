/*
 * Prints the broken condition with its place to stderr, then aborts the process.
 */
#include "engine/core/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace engine {

void assertFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

} // namespace engine
