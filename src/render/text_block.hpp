#pragma once
// A label's text laid out as drawn: shaped, broken into lines that fit (or cut to one line with
// an ellipsis), each line's glyphs left to right with their pen positions. The painter draws
// these and the layout test measures the same, so what is measured is what is drawn.
#include "render/text_atlas.hpp"
#include "render/text_layout.hpp"
#include "render/text_shaper.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace render {

struct PlacedGlyph {
    std::uint32_t index = 0;
    std::uint8_t font = 0;
    float x = 0, y = 0;   // the glyph's origin in pixels from the line's left end on its baseline (y: up)
};

struct PlacedLine {
    std::uint32_t first = 0, count = 0;   // in TextBlock::glyphs
    float width = 0;
};

struct TextBlock {
    int px = 0;
    std::vector<PlacedGlyph> glyphs;
    std::vector<PlacedLine> lines;
    float total = 0;       // every advance added up: what one line of it would take
    float width() const;   // of the widest line
};

// Lays out text for drawing, keeping its buffers from call to call.
class TextBlockMaker {
public:
    // `maxWidth` in pixels (<= 0: no limit); wrap false keeps each paragraph on its line and
    // cuts the text where it would pass maxWidth, ending it with an ellipsis.
    void make(TextAtlas& atlas, std::string_view utf8, int px, float maxWidth, bool wrap, TextBlock& out);

private:
    TextShaper shaper_;
    ShapedText shaped_;
    std::u32string text_;
    std::vector<TextLine> lines_;
    std::vector<std::uint32_t> order_;
    void shape(TextAtlas& atlas, int px) { shaper_.shape(atlas.fonts(), text_, px, shaped_); }
};

// Blocks kept from frame to frame, so a label that stays the same is shaped once: those not
// drawn for a few frames go once the cache holds more than it should.
class TextBlockCache {
public:
    const TextBlock& get(TextAtlas& atlas, std::string_view utf8, int px, float maxWidth, bool wrap);
    std::size_t size() const { return blocks_.size(); }

private:
    struct Entry {
        TextBlock block;
        std::uint32_t used = 0;   // the atlas's frame
    };
    static constexpr std::size_t kKept = 1024;
    std::unordered_map<std::string, Entry> blocks_;
    std::string key_;
    TextBlockMaker maker_;
    std::uint32_t prunedAt_ = 0;
    const TextBlock& find(TextAtlas& atlas, std::string_view utf8, int px, float maxWidth, bool wrap);
};

} // namespace render
