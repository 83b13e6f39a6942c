/*
 * Converts points both ways between window and reference pixels, flipping y about the window's
 * height and applying one scale.
 */
#include "render/screen_mapping.hpp"

namespace render {

void ScreenMapping::toReference(float wx, float wy, float& rx, float& ry) const {
    const float s = scale();
    rx = wx / s;
    ry = (float(windowH) - wy) / s;
}

void ScreenMapping::toWindow(float rx, float ry, float& wx, float& wy) const {
    const float s = scale();
    wx = rx * s;
    wy = float(windowH) - ry * s;
}

} // namespace render
