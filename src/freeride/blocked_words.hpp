#pragma once
// The words a chat line may not hold. Tested in order as plain substrings, letter case
// significant: only the two-letter entry is listed in both cases.
#include <array>
#include <string_view>

namespace freeride {

inline constexpr std::size_t kBlockedWordCount = 28;
const std::array<std::string_view, kBlockedWordCount>& blockedWords();
// True when `text` holds any blocked word anywhere, also inside a longer word.
bool holdsBlockedWord(std::string_view text);

} // namespace freeride
