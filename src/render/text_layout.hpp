#pragma once
// UTF-8 decoding and line breaking for labels, independent of how glyphs are drawn: the caller
// gives each code point's advance (the shaper's: a cluster's width on its first code point).
#include <cstdint>
#include <span>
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
// between two CJK characters; a single word wider than the line is cut between characters,
// never inside a cluster (`joined[i]` nonzero: code point i continues the one before; empty:
// every code point stands alone).
void layoutLines(std::u32string_view text, std::span<const float> advance, std::span<const std::uint8_t> joined,
                 float maxWidth, std::vector<TextLine>& lines);

// How many code points of a one-line text fit `room` when its tail gives way to an ellipsis:
// whole clusters only, and no space left before the ellipsis.
std::size_t keepWithin(std::u32string_view text, std::span<const float> advance, std::span<const std::uint8_t> joined,
                       float room);

} // namespace render
