#include "race/race_clock.hpp"

#include "engine/util/text.hpp"

#include <cmath>

namespace race {

ClockText clockText(long long t) {
    using engine::text::twoDigits;
    return {twoDigits(t / 3600), twoDigits((t / 60) % 60), twoDigits(t % 60)};
}

std::string roundTwoDecimals(double v) {
    double scaled = v * 100;
    // Halves go to the even neighbour; a value a hair off a half (float input) is treated as
    // that half so 4.99194... and 0.125 round as a person would read them.
    double r = std::nearbyint(scaled);   // FE_TONEAREST: ties to even
    double frac = scaled - std::floor(scaled);
    if (std::fabs(frac - 0.5) < 1e-9) r = std::fmod(std::floor(scaled), 2) == 0 ? std::floor(scaled) : std::ceil(scaled);
    return engine::text::number(r / 100);
}

std::string averageSpeedText(float distance, int minutes, int seconds) {
    float hours = float(minutes * 60 + seconds) / 3600.0f;
    if (hours <= 0) return "0";   // no time has passed: there is no finite average
    return roundTwoDecimals(double(distance / hours));
}

} // namespace race
