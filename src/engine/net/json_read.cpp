#include "engine/net/json_read.hpp"

#include <optional>

namespace engine::net {

namespace {

std::optional<unsigned> hex4(std::string_view t, std::size_t at) {
    if (at + 4 > t.size()) return std::nullopt;
    unsigned v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        char c = t[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
        else return std::nullopt;
        v = v * 16 + d;
    }
    return v;
}

bool isHigh(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One pass over the text: checks the depth and, only when a lone surrogate shows up, writes a
// copy with it replaced. Anything else malformed is left for the parser to refuse.
struct Scan {
    bool tooDeep = false;
    std::string rewritten;   // empty when the text can be parsed as it is
};

Scan scan(std::string_view t) {
    Scan out;
    int depth = 0;
    bool inString = false;
    std::size_t copied = 0;   // text before this index is in `rewritten` already
    auto replace = [&](std::size_t from, std::size_t len) {
        out.rewritten.append(t.substr(copied, from - copied));
        out.rewritten += "\\ufffd";
        copied = from + len;
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (!inString) {
            if (c == '"') inString = true;
            else if (c == '[' || c == '{') {
                if (++depth > kMaxJsonDepth) {
                    out.tooDeep = true;
                    return out;
                }
            } else if (c == ']' || c == '}') --depth;
            continue;
        }
        if (c == '"') { inString = false; continue; }
        if (c != '\\') continue;
        if (i + 1 >= t.size()) break;
        if (t[i + 1] != 'u') { ++i; continue; }
        auto u = hex4(t, i + 2);
        if (!u) { ++i; continue; }
        if (isHigh(*u)) {
            auto next = i + 8 <= t.size() && t[i + 6] == '\\' && t[i + 7] == 'u' ? hex4(t, i + 8) : std::nullopt;
            if (next && isLow(*next)) { i += 11; continue; }   // a proper pair
            replace(i, 6);
        } else if (isLow(*u)) {
            replace(i, 6);
        }
        i += 5;
    }
    if (copied > 0) out.rewritten.append(t.substr(copied));
    return out;
}

} // namespace

nlohmann::json readJson(std::string_view text, std::string* why) {
    Scan s = scan(text);
    if (s.tooDeep) {
        if (why) *why = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    std::string_view source = s.rewritten.empty() ? text : std::string_view(s.rewritten);
    auto j = nlohmann::json::parse(source.begin(), source.end(), nullptr, false);
    if (j.is_discarded() && why) *why = "not valid JSON";
    return j;
}

} // namespace engine::net
