#include "render/screen_mapping.hpp"

#include "engine/ui/widgets.hpp"

#include <algorithm>

namespace render {

float ScreenMapping::scale() const {
    return std::min(float(windowW) / engine::kScreenWidth, float(windowH) / engine::kScreenHeight);
}
float ScreenMapping::offsetX() const { return (float(windowW) - engine::kScreenWidth * scale()) / 2; }
float ScreenMapping::offsetY() const { return (float(windowH) - engine::kScreenHeight * scale()) / 2; }

void ScreenMapping::toReference(float wx, float wy, float& rx, float& ry) const {
    float s = scale();
    rx = (wx - offsetX()) / s;
    ry = (float(windowH) - wy - offsetY()) / s;
}

void ScreenMapping::toWindow(float rx, float ry, float& wx, float& wy) const {
    float s = scale();
    wx = rx * s + offsetX();
    wy = float(windowH) - (ry * s + offsetY());
}

bool ScreenMapping::insideReference(float rx, float ry) const {
    return rx >= 0 && ry >= 0 && rx <= engine::kScreenWidth && ry <= engine::kScreenHeight;
}

} // namespace render
