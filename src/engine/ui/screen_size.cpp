#include "engine/ui/screen_size.hpp"

#include <algorithm>

namespace engine {

float ScreenSize::scaleFor(int w, int h) {
    // A window of no pixels still maps somewhere finite: the scale of a 1 x 1 window.
    const float fw = float(std::max(w, 1)), fh = float(std::max(h, 1));
    return std::min(fh / kReferenceHeight, fw / kMinReferenceWidth);
}

ScreenSize ScreenSize::forWindow(int w, int h) {
    const float s = scaleFor(w, h);
    return {float(std::max(w, 1)) / s, float(std::max(h, 1)) / s};
}

} // namespace engine
