#pragma once
// UTF-8 decoding and line breaking for labels, independent of how glyphs are drawn: the caller
// gives each code point's advance.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace render {

// Invalid bytes become U+FFFD, so a bad name shows as a box rather than vanishing.
std::u32string decodeUtf8(std::string_view s);

struct TextLine {
    std::size_t begin = 0, end = 0;   // code point range in the decoded text
    float width = 0;
};

// Breaks at '\n', and where a line would pass maxWidth (<= 0: never) at the last space or
// between two CJK characters; a single word wider than the line is cut between characters.
std::vector<TextLine> layoutLines(std::u32string_view text, float maxWidth,
                                  const std::function<float(char32_t)>& advance);

// Keeps text that must stay on one line within maxWidth: when it is wider, its tail gives way
// to an ellipsis, so a long name shows as "Maximilian Fa…" instead of running into its neighbours.
void cutToWidth(std::u32string& text, float maxWidth, const std::function<float(char32_t)>& advance);

} // namespace render
