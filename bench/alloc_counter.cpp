#include "alloc_counter.hpp"

#include <atomic>
#include <cstddef>

// Counted at the malloc level, so allocations that bypass operator new (C libraries, strdup,
// the C++ runtime's own) count too. glibc's allocator stays underneath under its own names.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
std::atomic<std::uint64_t> g_allocations{0};
// The executable's own thread-local: static TLS, so reading it never allocates.
thread_local std::uint64_t t_allocations = 0;
void counted() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
}
}

namespace bench {
std::uint64_t allocationCount() { return g_allocations.load(std::memory_order_relaxed); }
std::uint64_t threadAllocationCount() { return t_allocations; }
}

extern "C" {
void* malloc(std::size_t n) {
    counted();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    counted();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    counted();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
    counted();
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
    counted();
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    counted();
    void* p = __libc_memalign(align, n);
    if (!p) return 12;   // ENOMEM
    *out = p;
    return 0;
}
}
