#pragma once
// Clock texts of the ride screens: two digits at least; hours, minutes of the hour, seconds.
#include <string>

namespace race {

struct ClockText {
    std::string hours, minutes, seconds;
};

ClockText clockText(long long totalSeconds);
// Average speed for the record panel: distance / hours rounded to two decimals (halves to
// even), without trailing zeros; "0" when no time has passed.
std::string averageSpeedText(float distance, int minutes, int seconds);

} // namespace race
