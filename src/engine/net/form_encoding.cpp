/*
 * Escapes text byte by byte onto a caller's string; formEscape and formEncode both go through
 * appendFormEscaped, so single texts, names and values are treated alike.
 */
#include "engine/net/form_encoding.hpp"

namespace engine::net {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

void appendFormEscaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : text) {
        // Unsigned, since a negative char shifted right would index before the table; byte 0xC3
        // gives digits C and 3, so "%C3".
        auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
}

std::string formEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendFormEscaped(out, text);
    return out;
}

std::string formEncode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Even a pair of empty strings adds "=", so `out` is empty only before the first pair.
        if (!out.empty()) out += '&';
        appendFormEscaped(out, name);
        out += '=';
        appendFormEscaped(out, value);
    }
    return out;
}

} // namespace engine::net
