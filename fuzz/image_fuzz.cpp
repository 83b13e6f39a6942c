// The picture decoders with any bytes: never a crash, and a picture is exactly its size.
#include "engine/image/image_decode.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::image::DecodeLimits limits;
    limits.maxSide = 2048;   // keeps each run quick; the cap itself is what is tried
    limits.drawSide = size % 2 ? 64 : 0;
    std::string error;
    auto t = engine::image::decodeImage(std::span(data, size), error, limits);
    if (t && (t->width <= 0 || t->height <= 0 ||
              t->rgba.size() != std::size_t(t->width) * std::size_t(t->height) * 4))
        std::abort();
    return 0;
}
