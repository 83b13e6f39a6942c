#pragma once
// PNG files of the window: pixels read back from GL (rows bottom-up) written top-down.
#include "render/gl_api.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// RGB rows, top row first. False with the reason in `error`.
bool writePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgbTopDown, std::string& error);
// Reads the back buffer that was just drawn.
std::vector<std::uint8_t> readBackBuffer(const Gl& gl, int width, int height);

} // namespace render
