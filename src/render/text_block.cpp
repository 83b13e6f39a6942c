#include "render/text_block.hpp"

#include <algorithm>
#include <cmath>

namespace render {

float TextBlock::width() const {
    float w = 0;
    for (const PlacedLine& l : lines) w = std::max(w, l.width);
    return w;
}

void TextBlockMaker::make(TextAtlas& atlas, std::string_view utf8, int px, float maxWidth, bool wrap, TextBlock& out) {
    out.px = FontSet::clampSize(px);
    out.glyphs.clear();
    out.lines.clear();
    text_ = decodeUtf8(utf8);
    shape(atlas, out.px);
    if (!std::isfinite(maxWidth)) maxWidth = 0;
    if (!wrap && maxWidth > 0 && shaped_.width(0, text_.size()) > maxWidth) {
        // The cut text is shaped again (a letter before the ellipsis may take another form),
        // and cut shorter while that is still too wide.
        std::u32string full = text_;
        ShapedText whole = shaped_;
        text_ = U"\u2026";
        shape(atlas, out.px);
        const float room = maxWidth - shaped_.width(0, text_.size());
        std::size_t keep = room < 0 ? 0 : keepWithin(full, whole.advance, whole.joined, room);
        for (;;) {
            text_.assign(full, 0, keep);
            if (room >= 0) text_.push_back(U'\u2026');
            shape(atlas, out.px);
            if (keep == 0 || shaped_.width(0, text_.size()) <= maxWidth) break;
            const std::size_t shorter = keepWithin(full, whole.advance, whole.joined, whole.width(0, keep) - 0.5f);
            keep = shorter < keep ? shorter : keep - 1;
        }
    }
    layoutLines(text_, shaped_.advance, shaped_.joined, wrap ? maxWidth : 0, lines_);
    for (const TextLine& l : lines_) {
        PlacedLine pl;
        pl.first = std::uint32_t(out.glyphs.size());
        order_.clear();
        shaped_.visualOrder(l.begin, l.end, order_);
        float pen = 0;
        for (std::uint32_t i : order_) {
            const ShapedGlyph& g = shaped_.glyphs[i];
            out.glyphs.push_back({g.index, g.font, pen + g.dx, g.dy});
            pen += g.advance;
        }
        pl.count = std::uint32_t(out.glyphs.size()) - pl.first;
        pl.width = pen;
        out.lines.push_back(pl);
    }
}

} // namespace render
