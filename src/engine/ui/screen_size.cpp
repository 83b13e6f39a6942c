/*
 * Turns a view's pixel size and covered edges into one uniform scale and a screen in reference
 * pixels. Window calls are view calls with zero insets, and all input is cleaned in viewOf before
 * scaleOf sees it, so both results agree for one view.
 */
#include "engine/ui/screen_size.hpp"

#include <algorithm>

namespace engine {

namespace {

struct View {
    float w, h;
    ScreenSize::Insets in;   // view pixels
};

// A view of no pixels still maps somewhere finite: it counts as 1 x 1.
View viewOf(int w, int h, int l, int t, int r, int b) {
    View v{float(std::max(w, 1)), float(std::max(h, 1)), {}};
    // In double: two insets near INT_MAX must not overflow their sum.
    auto pair = [](int lo, int hi, float side, float& outLo, float& outHi) {
        double a = std::max(lo, 0), c = std::max(hi, 0);
        const double room = double(kMaxInsetShare) * side;
        if (a + c > room) {
            // On a side of 1000, insets 300 and 500 exceed the room of about 400, so k is 0.5 and
            // they become 150 and 250.
            const double k = room / (a + c);
            a *= k;
            c *= k;
        }
        outLo = float(a);
        outHi = float(c);
    };
    pair(l, r, v.w, v.in.left, v.in.right);
    pair(b, t, v.h, v.in.bottom, v.in.top);
    return v;
}

// The tighter side wins: 1000 x 1000 gives 0.694 by width, not 0.926 by height.
float scaleOf(float w, float h) { return std::min(h / kReferenceHeight, w / kMinReferenceWidth); }

float scaleOf(const View& v) { return scaleOf(v.w - v.in.left - v.in.right, v.h - v.in.top - v.in.bottom); }

} // namespace

float ScreenSize::scaleFor(int w, int h) { return scaleForView(w, h, 0, 0, 0, 0); }

ScreenSize ScreenSize::forWindow(int w, int h) { return forView(w, h, 0, 0, 0, 0); }

float ScreenSize::scaleForView(int w, int h, int insetLeft, int insetTop, int insetRight, int insetBottom) {
    return scaleOf(viewOf(w, h, insetLeft, insetTop, insetRight, insetBottom));
}

ScreenSize ScreenSize::forView(int w, int h, int insetLeft, int insetTop, int insetRight, int insetBottom) {
    const View v = viewOf(w, h, insetLeft, insetTop, insetRight, insetBottom);
    // Above zero, so safe to divide by: viewOf leaves about 60% or more of each side uncovered.
    const float s = scaleOf(v);
    return {v.w / s, v.h / s, {v.in.left / s, v.in.top / s, v.in.right / s, v.in.bottom / s}};
}

} // namespace engine
