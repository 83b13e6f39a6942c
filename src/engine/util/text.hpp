#pragma once
// Number and time texts: shortest round-trip float forms, strict parsing, clock parts.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::text {

std::string number(float v);     // shortest text that reads back as the same float: 9, 13.5
std::string number(double v);
std::string number(long long v);
// At most 7 significant digits, no trailing zeros: 25.50 -> "25.5", 30.0 -> "30", 25.1234567 -> "25.12346".
std::string number7(float v);

// The whole text must be a finite decimal number: "nan", "inf" and values out of range are not.
[[nodiscard]] std::optional<float> parseFloat(std::string_view s);
[[nodiscard]] std::optional<double> parseDouble(std::string_view s);
[[nodiscard]] std::optional<long long> parseInt(std::string_view s);  // whole text must be a decimal integer

std::vector<std::string_view> split(std::string_view s, char sep);  // keeps empty fields
// The same fields written into `out` without allocating: returns how many fields `s` has, of
// which the first out.size() are stored.
std::size_t splitInto(std::string_view s, char sep, std::span<std::string_view> out);

// Joins the items' texts with `sep`; empty items keep their place ("", "a" -> ",a").
template <class Range, class ToText> std::string join(const Range& items, ToText&& toText, std::string_view sep = ",") {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += sep;
        first = false;
        out += toText(item);
    }
    return out;
}
inline std::string join(const std::vector<std::string>& items, std::string_view sep = ",") {
    return join(items, [](const std::string& s) -> const std::string& { return s; }, sep);
}
std::string_view trim(std::string_view s);
std::string lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
[[nodiscard]] std::optional<bool> parseBool(std::string_view s);  // "true"/"false" in any case, blanks allowed

std::string twoDigits(long long v);  // 5 -> "05", 123 -> "123"

// Rounds to two decimals with halves to even and writes no trailing zeros: 4.9919 -> "4.99",
// 0.125 -> "0.12", 20 -> "20".
std::string roundHundredths(float v);

} // namespace engine::text
