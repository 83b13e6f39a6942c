#pragma once
// A decoded picture: 8-bit RGBA, rows top to bottom, no padding between rows.
#include <cstdint>
#include <vector>

namespace engine::image {

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes
};

} // namespace engine::image
