/*
 * Eases a loading bar toward its load's progress and lifts the hold on activation once the bar is
 * full.
 */
#include "session/progress_bar.hpp"

#include <algorithm>
#include <cmath>

namespace session {

bool stepProgressBar(engine::Slider& bar, float& targetValue, float loadingSpeed, float dt, engine::SceneLoad& load) {
    targetValue = load.progress >= 0.9f ? 1.0f : load.progress;
    if (bar.value != targetValue) {
        float t = std::clamp(dt * loadingSpeed, 0.0f, 1.0f);
        bar.value = bar.value + (targetValue - bar.value) * t;
        // Closes the last gap at once: 0.992 becomes 1, where int(0.992 * 100) would still read
        // 99.
        if (std::fabs(targetValue - bar.value) < 0.01f) bar.value = targetValue;
    }
    if (int(bar.value * 100) == 100 && !load.mayActivate) {
        load.mayActivate = true;
        return true;
    }
    return false;
}

} // namespace session
