#pragma once
// The number a distance label starts with. Machines write the distance as a number, but some
// follow it with their unit ("1.5 km"); the ranking, the exit question and the record all read
// the number, never the unit.
#include <optional>
#include <string_view>

namespace freeride {

// The decimal number at the start of `text` (blanks before it skipped): "1.5 km" gives 1.5,
// "2" gives 2; nullopt when the text does not start with a finite number.
std::optional<double> leadingNumber(std::string_view text);
// That number's text as it stands in `text` ("1.5" of "1.5 km"); empty when there is none.
std::string_view leadingNumberText(std::string_view text);

} // namespace freeride
