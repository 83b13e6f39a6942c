#pragma once
// application/x-www-form-urlencoded bodies, as web frameworks decode them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::net {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Encodes one name or value: the RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) stay as
// they are, a space becomes "+", every other byte of the UTF-8 text becomes %XX (upper-case hex).
std::string formEscape(std::string_view text);
// The same, appended to `out` (whose room a caller may keep from one body to the next).
void appendFormEscaped(std::string& out, std::string_view text);

// "name=value" pairs joined with "&", in the given order; names may repeat.
std::string formEncode(const FormFields& fields);

} // namespace engine::net
