#pragma once
// A window of any size and the reference screen laid out on it (engine/ui/screen_size.hpp):
// one uniform scale, no bars, origin at the window's bottom-left corner.
#include "engine/ui/screen_size.hpp"

namespace render {

struct ScreenMapping {
    int windowW = 1920, windowH = 1080;

    float scale() const { return engine::ScreenSize::scaleFor(windowW, windowH); }
    engine::ScreenSize screen() const { return engine::ScreenSize::forWindow(windowW, windowH); }
    // Window pixel (origin top-left, y down, as mouse events report) -> reference pixel
    // (origin bottom-left, y up), and back.
    void toReference(float wx, float wy, float& rx, float& ry) const;
    void toWindow(float rx, float ry, float& wx, float& wy) const;
};

} // namespace render
