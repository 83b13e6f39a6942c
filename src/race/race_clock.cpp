#include "race/race_clock.hpp"

#include "engine/util/text.hpp"

#include <cmath>

namespace race {

ClockText clockText(long long t) {
    using engine::text::twoDigits;
    return {twoDigits(t / 3600), twoDigits((t / 60) % 60), twoDigits(t % 60)};
}

std::string averageSpeedText(float distance, int minutes, int seconds) {
    float hours = float(minutes * 60 + seconds) / 3600.0f;
    if (hours <= 0) return "0";   // no time has passed: there is no finite average
    const float kmh = distance / hours;
    if (!std::isfinite(kmh)) return "0";   // a distance past float range: no text like "i.nf"
    return engine::text::roundHundredths(kmh);
}

} // namespace race
