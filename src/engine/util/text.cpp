#include "engine/util/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace engine::text {

namespace {
template <class T> std::string shortest(T v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return "0";  // also folds -0
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string fixed(buf, r.ptr);
    // Very large or tiny magnitudes read better in the general form.
    if (fixed.size() > 24) {
        r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    }
    return fixed;
}
}

std::string number(float v) { return shortest(v); }
std::string number(double v) { return shortest(v); }
std::string number(long long v) { return std::to_string(v); }

std::string number7(float v) {
    if (!std::isfinite(v)) return shortest(v);
    if (v == 0) return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 7);
    std::string out(buf, r.ptr);
    // The general form switches to an exponent from 1e7 and below 1e-4; write those plainly.
    if (out.find('e') == std::string::npos) return out;
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return shortest(d);
}

template <class T> static std::optional<T> parseWhole(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (*b == '+') {
        ++b;  // from_chars refuses a leading plus that decimal texts may carry
        if (b == e || *b == '-' || *b == '+') return std::nullopt;  // "+-5" is no number
    }
    T v{};
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc{} || r.ptr != e) return std::nullopt;
    // from_chars reads "nan", "inf" and "Infinity"; a value from outside is a number only when
    // it is finite.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<float> parseFloat(std::string_view s) { return parseWhole<float>(s); }
std::optional<double> parseDouble(std::string_view s) { return parseWhole<double>(s); }
std::optional<long long> parseInt(std::string_view s) { return parseWhole<long long>(s); }

std::size_t splitInto(std::string_view s, char sep, std::span<std::string_view> out) {
    std::size_t n = 0, start = 0;
    for (;;) {
        auto pos = s.find(sep, start);
        auto field = s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
        if (n < out.size()) out[n] = field;
        ++n;
        if (pos == std::string_view::npos) return n;
        start = pos + 1;
    }
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        auto pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

std::string_view trim(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return r;
}

bool iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

std::optional<bool> parseBool(std::string_view s) {
    auto t = lower(trim(s));
    if (t == "true") return true;
    if (t == "false") return false;
    return std::nullopt;
}

std::string twoDigits(long long v) {
    if (v >= 0 && v < 10) return "0" + std::to_string(v);
    return std::to_string(v);
}

// Hundredths as a decimal text without trailing zeros: 499 -> "4.99", 1610 -> "16.1", 500 -> "5".
static std::string hundredthsText(double hundredths) {
    const bool negative = hundredths < 0;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(hundredths), std::chars_format::fixed, 0);
    std::string digits(buf, r.ptr);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - 2);
    std::string frac = digits.substr(digits.size() - 2);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out = negative ? "-" : "";
    out += whole;
    if (!frac.empty()) out += "." + frac;
    return out;
}

std::string roundHundredths(float v) {
    if (!std::isfinite(v)) return "0";   // never "n.an" or "i.nf" on a label
    // A float times 100 is exact in a double (24 + 7 bits), so the default rounding mode
    // (to nearest, ties to even) decides true halves exactly.
    double hundredths = std::nearbyint(double(v) * 100.0);
    if (hundredths == 0) hundredths = 0;   // no "-0"
    return hundredthsText(hundredths);
}

} // namespace engine::text
