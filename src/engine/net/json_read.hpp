#pragma once
// The one way JSON from a peer is read. On top of the plain parser it refuses nesting deeper
// than kMaxJsonDepth (a deep tree is a stack overflow waiting in every recursive walk or copy)
// and reads a lone UTF-16 surrogate escape, which Node writes for a broken nickname, as U+FFFD
// instead of refusing the whole text.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace engine::net {

inline constexpr int kMaxJsonDepth = 64;

// A discarded value when the text is not JSON; `why` (if given) then says what is wrong.
nlohmann::json readJson(std::string_view text, std::string* why = nullptr);

} // namespace engine::net
