/*
 * Finds by hand where a label's leading number ends and parses only that slice, so a unit after it
 * never reaches the parser.
 */
#include "freeride/shown_distance.hpp"

#include "engine/util/text.hpp"

#include <cctype>
#include <cmath>

namespace freeride {

// The result is a view into the caller's text and must not outlive it.
std::string_view leadingNumberText(std::string_view text) {
    std::size_t b = 0;
    while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    if (b < text.size() && text[b] == '+') ++b;   // "+1.5" is 1.5, and the service takes no sign
    std::size_t e = b;
    if (e < text.size() && text[e] == '-') ++e;
    std::size_t digits = 0;
    while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e, ++digits;
    if (e < text.size() && text[e] == '.') {
        std::size_t f = e + 1, fraction = 0;
        while (f < text.size() && std::isdigit(static_cast<unsigned char>(text[f]))) ++f, ++fraction;
        if (fraction > 0) e = f, digits += fraction;   // "5." is 5
    }
    // `digits` counts both sides of the point: ".5" has one and passes, while "-" or "." has none
    // and gives an empty view.
    return digits == 0 ? std::string_view() : text.substr(b, e - b);
}

std::optional<double> leadingNumber(std::string_view text) {
    std::string_view n = leadingNumberText(text);
    if (n.empty()) return std::nullopt;
    auto v = engine::text::parseDouble(n);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

} // namespace freeride
