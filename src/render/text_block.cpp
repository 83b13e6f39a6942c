/*
 * Lays text out as positioned glyphs in lines, and keeps the results for reuse. TextBlockMaker
 * shapes the text, cuts it to an ellipsis if it may not wrap and is too wide, then breaks it into
 * lines and places each line's glyphs in visual order. TextBlockCache calls the maker only for a
 * key it does not hold, and stamps blocks with the atlas's frame to tell which have gone unused.
 */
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
    out.total = 0;
    text_ = decodeUtf8(utf8);
    shape(atlas, out.px);
    // An infinite or NaN width counts as no limit, as 0 does.
    if (!std::isfinite(maxWidth)) maxWidth = 0;
    if (!wrap && maxWidth > 0 && shaped_.width(0, text_.size()) > maxWidth) {
        // The cut text is shaped again (a letter before the ellipsis may take another form),
        // and cut shorter while that is still too wide.
        std::u32string full = text_;
        ShapedText whole = shaped_;
        text_ = U"\u2026";
        shape(atlas, out.px);
        // What the ellipsis leaves for letters: 88 of 100 if it is 12 wide. Below zero not even
        // the ellipsis fits, and the text ends up empty.
        const float room = maxWidth - shaped_.width(0, text_.size());
        std::size_t keep = room < 0 ? 0 : keepWithin(full, whole.advance, whole.joined, room);
        for (;;) {
            text_.assign(full, 0, keep);
            if (room >= 0) text_.push_back(U'\u2026');
            shape(atlas, out.px);
            if (keep == 0 || shaped_.width(0, text_.size()) <= maxWidth) break;
            // Asking for half a pixel less than the kept letters take should drop at least one; if
            // it doesn't, keep - 1 does, so the loop ends. keep is above 0 here, as 0 has left the
            // loop.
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
        // Positions start from 0 on each line, and first and count mark the line's run in
        // out.glyphs.
        float pen = 0;
        for (std::uint32_t i : order_) {
            const ShapedGlyph& g = shaped_.glyphs[i];
            out.glyphs.push_back({g.index, g.font, pen + g.dx, g.dy});
            pen += g.advance;
        }
        pl.count = std::uint32_t(out.glyphs.size()) - pl.first;
        pl.width = pen;
        out.total += pen;
        out.lines.push_back(pl);
    }
}

const TextBlock& TextBlockCache::get(TextAtlas& atlas, std::string_view utf8, int px, float maxWidth, bool wrap) {
    // Prunes at most once a frame: in frame 10, blocks last used in 7 or before go. Those used in
    // this frame stay, so references handed out earlier in it hold.
    if (atlas.frame() != prunedAt_ && blocks_.size() > kKept) {
        prunedAt_ = atlas.frame();
        std::erase_if(blocks_, [&](const auto& e) { return e.second.used + 2 < prunedAt_; });
    }
    // Text that fits is laid out as it would be with no limit, whatever the limit: a name tag
    // whose box follows its rider's distance needs no block per width.
    const TextBlock& natural = find(atlas, utf8, px, 0, false);
    // With lines of 60 and 50 and a limit of 80, wrapping text fits by its widest line, while
    // unwrapped text counts 110 and is cut, since make also measures it from end to end.
    if (!std::isfinite(maxWidth) || maxWidth <= 0 || (wrap ? natural.width() : natural.total) <= maxWidth) return natural;
    return find(atlas, utf8, px, maxWidth, wrap);
}

const TextBlock& TextBlockCache::find(TextAtlas& atlas, std::string_view utf8, int px, float maxWidth, bool wrap) {
    // The size, width and flag form a tail of fixed length, so two different requests can't share
    // a key even if the text holds zero bytes.
    key_.assign(utf8);
    key_.push_back('\0');
    const char* bytes[] = {reinterpret_cast<const char*>(&px), reinterpret_cast<const char*>(&maxWidth)};
    key_.append(bytes[0], sizeof px);
    key_.append(bytes[1], sizeof maxWidth);
    key_.push_back(wrap ? 'w' : 'c');
    auto [it, fresh] = blocks_.try_emplace(key_);
    if (fresh) maker_.make(atlas, utf8, px, maxWidth, wrap, it->second.block);
    it->second.used = atlas.frame();
    return it->second.block;
}

} // namespace render
