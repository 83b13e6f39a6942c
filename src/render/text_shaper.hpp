#pragma once
// Text shaped into glyphs: each paragraph's directions found by FriBidi, cut into runs of one
// direction, script and font (the first font that has a character, so a name mixing Latin,
// Chinese, Arabic and emoji draws every part), and each run shaped by HarfBuzz. What the
// layout measures is these glyphs' advances, so what is measured is what is drawn.
#include "render/font_set.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

typedef struct hb_buffer_t hb_buffer_t;

namespace render {

struct ShapedGlyph {
    std::uint32_t index = 0;     // in its font
    std::uint32_t cluster = 0;   // the first code point of the characters it draws
    float advance = 0, dx = 0, dy = 0;   // pixels
    std::uint8_t font = 0;
};

struct ShapedRun {
    std::uint32_t begin = 0, end = 0;   // code points
    std::uint8_t level = 0;             // odd: right to left
    std::uint32_t firstGlyph = 0, glyphCount = 0;   // in drawing order, left to right
};

struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    std::vector<ShapedRun> runs;        // in reading order
    std::vector<float> advance;         // per code point: its cluster's width, on the cluster's first
    std::vector<std::uint8_t> joined;   // per code point: 1 inside a cluster, where no line may break
    float width(std::size_t begin, std::size_t end) const;
    // The glyphs of code points [begin, end) of one paragraph, left to right as drawn (runs
    // reordered by their levels), appended to `out` as indices into `glyphs`.
    void visualOrder(std::size_t begin, std::size_t end, std::vector<std::uint32_t>& out) const;
};

class TextShaper {
public:
    TextShaper() = default;
    ~TextShaper();
    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

    // '\n' ends a paragraph (each finds its own base direction) and draws nothing. `px` is
    // clamped as the atlas clamps it.
    void shape(FontSet& fonts, std::u32string_view text, int px, ShapedText& out);

private:
    hb_buffer_t* buf_ = nullptr;
    std::u32string text_;   // what is shaped: characters no font has are the replacement box
    std::vector<std::uint32_t> types_, brackets_;
    std::vector<signed char> levels_;   // FriBidi's levels
    std::vector<std::uint32_t> fontOf_;
    std::vector<std::uint32_t> scriptOf_;
    void paragraph(FontSet& fonts, std::size_t begin, std::size_t end, int px, ShapedText& out);
};

} // namespace render
