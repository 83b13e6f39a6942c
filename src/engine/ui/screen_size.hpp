#pragma once
// The screen as layout sees it, in reference pixels. A window of any size maps onto it with one
// uniform scale and no bars: the scale follows the window's height, so a label keeps its size
// against the height whatever the aspect, and a wider window is a wider screen (19.5:9 gives
// 2340 x 1080). Windows narrower than 4:3 scale by their width instead, so the screen is never
// less than 1440 across and grows taller; every screen is laid out to fit that narrowest shape.
// The window host keeps the world's `ScreenSize` service in step with the window.
namespace engine {

inline constexpr float kReferenceHeight = 1080;
inline constexpr float kMinReferenceWidth = 1440;

struct ScreenSize {
    float width = 1920, height = 1080;

    // Window pixels per reference pixel for a window of w x h pixels.
    static float scaleFor(int w, int h);
    static ScreenSize forWindow(int w, int h);
};

} // namespace engine
