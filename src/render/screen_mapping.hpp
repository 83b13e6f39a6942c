#pragma once
// A window of any size and the reference screen laid out on it (engine/ui/screen_size.hpp):
// one uniform scale, no bars, origin at the window's bottom-left corner. A view whose edges are
// covered gives their widths in window pixels: the scale then follows the safe area, as the
// layout's does, so what is drawn and what a touch hits stay the same reference pixels.
#include "engine/ui/screen_size.hpp"

namespace render {

struct ScreenMapping {
    int windowW = 1920, windowH = 1080;
    int insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;

    float scale() const { return engine::ScreenSize::scaleForView(windowW, windowH, insetLeft, insetTop, insetRight, insetBottom); }
    engine::ScreenSize screen() const {
        return engine::ScreenSize::forView(windowW, windowH, insetLeft, insetTop, insetRight, insetBottom);
    }
    // Window pixel (origin top-left, y down, as mouse events report) -> reference pixel
    // (origin bottom-left, y up), and back.
    void toReference(float wx, float wy, float& rx, float& ry) const;
    void toWindow(float rx, float ry, float& wx, float& wy) const;
};

} // namespace render
