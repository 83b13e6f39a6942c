/*
 * Keeps the blocked list as a compile-time table and scans a text against it, stopping at the
 * first hit.
 */
#include "freeride/blocked_words.hpp"

namespace freeride {

const std::array<std::string_view, kBlockedWordCount>& blockedWords() {
    // 22 in Chinese, 6 in Latin letters ("fuck" twice): insults and profanities.
    static constexpr std::array<std::string_view, kBlockedWordCount> words = {
        "操", "傻逼", "混蛋", "王八蛋", "贱人", "滚蛋", "去死", "废物", "垃圾", "白痴", "笨蛋", "蠢货",
        "傻瓜", "他妈的", "妈的", "狗屎", "贱货", "畜生", "人渣", "变态", "神经病", "脑残",
        "fuck", "bitch", "SB", "sb", "jackasses", "fuck",
    };
    return words;
}

// "USB" is refused because "SB" lies inside it; an empty text holds no entry and passes.
bool holdsBlockedWord(std::string_view text) {
    for (std::string_view w : blockedWords())
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

} // namespace freeride
