#pragma once
// The screen as layout sees it, in reference pixels. A window of any size maps onto it with one
// uniform scale and no bars: the scale follows the window's height, so a label keeps its size
// against the height whatever the aspect, and a wider window is a wider screen (19.5:9 gives
// 2340 x 1080). Windows narrower than 4:3 scale by their width instead, so the screen is never
// less than 1440 across and grows taller; every screen is laid out to fit that narrowest shape.
//
// An embedded view may have edges that something covers (a notch, rounded corners, a home
// indicator): `safe` gives them, in reference pixels. The scale then follows the rest of the
// view, the safe area, by the same rule, so the safe area is the 1080-high (or 1440-wide)
// screen the layout was made for and the insets lie around it; the world still fills it all.
// The window host keeps the world's `ScreenSize` service in step with the window.
namespace engine {

inline constexpr float kReferenceHeight = 1080;
inline constexpr float kMinReferenceWidth = 1440;
// The most the insets may take of the view's width (left and right together) or height.
inline constexpr float kMaxInsetShare = 0.4f;

struct ScreenSize {
    struct Insets { float left = 0, top = 0, right = 0, bottom = 0; };
    float width = 1920, height = 1080;
    Insets safe;   // the covered band at each edge

    // Window pixels per reference pixel for a window of w x h pixels.
    static float scaleFor(int w, int h);
    static ScreenSize forWindow(int w, int h);
    // The same for a view of w x h pixels whose edges are covered by the given view pixels.
    // Negative insets count as none; insets that together take more than kMaxInsetShare of a
    // side are shrunk in proportion to that share.
    static float scaleForView(int w, int h, int insetLeft, int insetTop, int insetRight, int insetBottom);
    static ScreenSize forView(int w, int h, int insetLeft, int insetTop, int insetRight, int insetBottom);
};

} // namespace engine
