#pragma once
// RIDE_ASSERT(condition): states an invariant the code next to it relies on. Checked builds
// (debug, or RIDE_CHECKED, which the test builds set) stop at a broken one and say which and
// where; other builds pay nothing.
#if !defined(NDEBUG) || defined(RIDE_CHECKED)
#define RIDE_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::engine::assertFailed(#condition, __FILE__, __LINE__))
#else
#define RIDE_ASSERT(condition) static_cast<void>(0)
#endif

namespace engine {

[[noreturn]] void assertFailed(const char* condition, const char* file, int line);

} // namespace engine
