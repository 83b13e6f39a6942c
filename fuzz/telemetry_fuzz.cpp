// The telemetry parser with any bytes: never a crash, and an accepted reading has a finite speed.
#include "session/telemetry.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto t = session::parseTelemetry(std::string_view(reinterpret_cast<const char*>(data), size));
    if (t && !std::isfinite(t->speed)) std::abort();
    return 0;
}
