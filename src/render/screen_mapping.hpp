#pragma once
// The 1920 x 1080 reference screen fitted into a window of any size: uniform scale, centred,
// black bars on the long side (16:9 letterboxing).
namespace render {

struct ScreenMapping {
    int windowW = 1920, windowH = 1080;

    float scale() const;
    float offsetX() const;   // window pixels left of the reference screen
    float offsetY() const;   // window pixels below it
    // Window pixel (origin top-left, y down, as mouse events report) -> reference pixel
    // (origin bottom-left, y up). Points on the bars map outside 0..1920 x 0..1080.
    void toReference(float wx, float wy, float& rx, float& ry) const;
    void toWindow(float rx, float ry, float& wx, float& wy) const;
    bool insideReference(float rx, float ry) const;
};

} // namespace render
