// The stdio host's line reader and command parser with any bytes, fed in uneven pieces: never a
// crash, no line over the cap, and every duration it accepts is finite and bounded.
#include "host/stdio_lines.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    host::LineSplitter lines(4096);
    std::size_t at = 0, piece = 1;
    while (at < bytes.size()) {
        lines.feed(bytes.substr(at, piece));
        at += piece;
        piece = piece * 3 % 17 + 1;
    }
    lines.finish();
    for (host::LineSplitter::Line l; lines.next(l);) {
        if (l.text.size() > 4096) std::abort();
        host::Command c = host::parseCommand(l.text);
        if (!std::isfinite(c.seconds) || c.seconds < 0 || c.seconds > host::kMaxCommandSeconds) std::abort();
    }
    return 0;
}
