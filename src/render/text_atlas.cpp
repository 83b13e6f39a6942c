/*
 * Turns a font, glyph index and pixel size into a bitmap on one of two square pages and tells
 * where it lies. A first request goes through glyph, which rasterises, asks place for room (grow
 * doubles a page that has none) and copies the rows in; later requests find the stored entry.
 * beginFrame advances the frame number stamped on glyphs as they are asked for, and repack uses
 * that stamp to choose what survives. Changes to a page widen its dirty rows and raise its
 * version, and uploaded clears the dirty rows but leaves the version alone.
 */
#include "render/text_atlas.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

namespace render {

bool TextAtlas::open(const std::string& fontFile, std::string& error) { return open(fontFiles(fontFile), error); }

bool TextAtlas::open(const std::vector<std::string>& files, std::string& error) {
    if (!fonts_.open(files, error)) return false;
    // Keys hold a font's position in the set just opened, so glyphs of an earlier set would answer
    // for the wrong font.
    glyphs_.clear();
    clearPage(kCoverage, 1024);
    clearPage(kColour, 256);
    return true;
}

// Empties a page and, on the coverage page, redraws the white corner and the spot, which must stay
// at the fixed texels the header publishes. The version goes up rather than back to zero, so a
// picture made from the old contents still sees a change.
void TextAtlas::clearPage(std::uint8_t p, int size) {
    GlyphPage& pg = pages_[p];
    pg.size = size;
    pg.channels = p == kColour ? 4 : 1;
    pg.pixels.assign(std::size_t(size) * std::size_t(size) * std::size_t(pg.channels), 0);
    pg.penX = pg.penY = pg.rowH = 0;
    if (p == kCoverage) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) pg.pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)] = 255;
        // The spot: full inside, fading to nothing over its outer two texels.
        constexpr float r = kDiscSize / 2.0f;
        for (int y = 0; y < kDiscSize; ++y)
            for (int x = 0; x < kDiscSize; ++x) {
                // Distance is taken from the texel's centre to the spot's centre, with r = 16: at
                // 14 or less the cover is 1, at 15 it is 0.5, from 16 on it is 0.
                const float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r);
                const float cover = std::clamp((r - d) / 2, 0.f, 1.f);
                pg.pixels[std::size_t(y) * std::size_t(size) + std::size_t(6 + x)] = std::uint8_t(std::lround(cover * 255));
            }
        // The spot fills columns 6 to 37, so the first glyph starts at 40, and the row height of
        // 34 keeps the next row clear of it.
        pg.penX = 8 + kDiscSize;
        pg.rowH = kDiscSize + 2;
    }
    pg.remade = true;
    pg.dirtyY0 = 0;
    pg.dirtyY1 = size;
    ++pg.version;
}

// Equal bounds mean no dirty rows. Otherwise the range becomes one span over both: 10 to 20 joined
// with 40 to 50 gives 10 to 50.
void TextAtlas::markDirty(GlyphPage& pg, int y0, int y1) {
    if (pg.dirtyY0 == pg.dirtyY1) { pg.dirtyY0 = y0; pg.dirtyY1 = y1; }
    else { pg.dirtyY0 = std::min(pg.dirtyY0, y0); pg.dirtyY1 = std::max(pg.dirtyY1, y1); }
    ++pg.version;
}

void TextAtlas::uploaded(int i) {
    GlyphPage& pg = pages_[std::size_t(i)];
    pg.dirtyY0 = pg.dirtyY1 = 0;
    pg.remade = false;
}

// Doubles the side and keeps each texel at its old x and y, so coordinates already handed out this
// frame stay right. Since the new row is twice as long, old row y lands at y * oldRow * 2.
void TextAtlas::grow(std::uint8_t p) {
    GlyphPage& pg = pages_[p];
    const int size = pg.size * 2;
    const std::size_t oldRow = std::size_t(pg.size) * std::size_t(pg.channels);
    std::vector<std::uint8_t> pixels(std::size_t(size) * std::size_t(size) * std::size_t(pg.channels), 0);
    for (int y = 0; y < pg.size; ++y)
        std::memcpy(&pixels[std::size_t(y) * oldRow * 2], &pg.pixels[std::size_t(y) * oldRow], oldRow);
    pg.pixels.swap(pixels);
    pg.size = size;
    pg.remade = true;
    markDirty(pg, 0, size);
}

// Fills rows from left to right, leaving one empty texel to the right of and below each bitmap so
// that neighbours don't bleed into each other when sampled. False means the page is at kMaxSize
// and still has no room; a smaller page grows and the search goes on from the same pen.
bool TextAtlas::place(std::uint8_t p, int w, int h, int& x, int& y) {
    GlyphPage& pg = pages_[p];
    for (;;) {
        // On a page of 1024 with the pen at 1000, a glyph 30 wide would need 1031, so it starts a
        // new row below the tallest glyph of this one.
        if (pg.penX + w + 1 > pg.size) { pg.penX = 0; pg.penY += pg.rowH + 1; pg.rowH = 0; }
        if (w + 1 <= pg.size && pg.penY + h + 1 <= pg.size) {
            x = pg.penX;
            y = pg.penY;
            pg.penX += w + 1;
            pg.rowH = std::max(pg.rowH, h);
            return true;
        }
        if (pg.size >= kMaxSize) return false;
        grow(p);
    }
}

void TextAtlas::beginFrame() {
    ++frame_;
    for (std::uint8_t p : {kCoverage, kColour}) {
        const GlyphPage& pg = pages_[p];
        // A page of 1024 is repacked once its rows reach past 768. A size of 0 is a page that open
        // has not set up yet.
        if (pg.size > 0 && (pg.penY + pg.rowH) * 4 > pg.size * 3) repack(p);
    }
}

// Keeps the glyphs the last frame drew (tallest first, so rows waste little) in a fresh page,
// twice as large while they would take more than half of it.
void TextAtlas::repack(std::uint8_t p) {
    // Erases entries and moves the rest, so a Glyph reference or coordinates taken before this
    // call must not be used after it.
    std::vector<Glyph*> keep;
    std::size_t area = 0;
    for (auto it = glyphs_.begin(); it != glyphs_.end();) {
        Glyph& g = it->second;
        if (g.page != p) { ++it; continue; }
        // The frame number has already gone up: in frame 11 a glyph used in 10 stays and one used
        // in 9 goes. Entries without a bitmap are dropped by the same test.
        if (g.used + 1 < frame_) { it = glyphs_.erase(it); continue; }
        if (g.inAtlas) {
            keep.push_back(&g);
            area += std::size_t(g.width + 1) * std::size_t(g.height + 1);
        }
        ++it;
    }
    GlyphPage& pg = pages_[p];
    int size = pg.size;
    while (area * 2 > std::size_t(size) * std::size_t(size) && size < kMaxSize) size *= 2;
    // The old pixels are taken out before clearPage overwrites them, because the kept glyphs' u0
    // and v0 still point into them.
    const std::vector<std::uint8_t> old = std::move(pg.pixels);
    const std::size_t oldRow = std::size_t(pg.size) * std::size_t(pg.channels);
    clearPage(p, size);
    std::sort(keep.begin(), keep.end(), [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
    const std::size_t ch = std::size_t(pg.channels), row = std::size_t(pg.size) * ch;
    // No rows are marked dirty in this loop, as clearPage has already marked the whole page for
    // upload.
    for (Glyph* g : keep) {
        int x = 0, y = 0;
        if (!place(p, g->width, g->height, x, y)) { g->inAtlas = false; continue; }
        const auto ox = std::size_t(g->u0), oy = std::size_t(g->v0);
        for (int r = 0; r < g->height; ++r)
            std::memcpy(&pg.pixels[(std::size_t(y + r)) * row + std::size_t(x) * ch], &old[(oy + std::size_t(r)) * oldRow + ox * ch],
                        std::size_t(g->width) * ch);
        g->u0 = float(x);
        g->v0 = float(y);
        g->u1 = float(x + g->width);
        g->v1 = float(y + g->height);
    }
}

namespace {

// A colour bitmap (premultiplied BGRA) scaled to w x h by averaging the texels each pixel
// covers, as straight RGBA.
void scaleColour(const FT_Bitmap& b, int w, int h, std::vector<std::uint8_t>& out) {
    out.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    const int bw = int(b.width), bh = int(b.rows);
    for (int oy = 0; oy < h; ++oy) {
        // Each output row averages a span of source rows: 10 rows scaled to 4 give 0-2, 2-5, 5-7
        // and 7-10, ends excluded. The max keeps at least one row when scaling up, so n below is
        // never zero.
        const int y0 = oy * bh / h, y1 = std::max(y0 + 1, (oy + 1) * bh / h);
        for (int ox = 0; ox < w; ++ox) {
            const int x0 = ox * bw / w, x1 = std::max(x0 + 1, (ox + 1) * bw / w);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const unsigned char* s = b.buffer + std::ptrdiff_t(y) * b.pitch + std::ptrdiff_t(x0) * 4;
                for (int x = x0; x < x1; ++x, s += 4)
                    for (int k = 0; k < 4; ++k) sum[k] += s[k];
            }
            const unsigned n = unsigned((y1 - y0) * (x1 - x0));
            const unsigned a = sum[3] / n;
            std::uint8_t* d = &out[(std::size_t(oy) * std::size_t(w) + std::size_t(ox)) * 4];
            if (a == 0) continue;
            // Dividing by alpha undoes the premultiplying, and index 2 is red in BGRA. With n = 4,
            // a red sum of 400 and an alpha sum of 800, a is 200 and red is 127. Since a is
            // rounded down, the quotient can pass 255, hence the min.
            d[0] = std::uint8_t(std::min(255u, sum[2] * 255 / (a * n)));
            d[1] = std::uint8_t(std::min(255u, sum[1] * 255 / (a * n)));
            d[2] = std::uint8_t(std::min(255u, sum[0] * 255 / (a * n)));
            d[3] = std::uint8_t(a);
        }
    }
}

} // namespace

const Glyph& TextAtlas::glyph(std::uint8_t font, std::uint32_t index, int px) {
    px = FontSet::clampSize(px);
    // Font from bit 48 up, size in bits 32 to 47, index below; a size of 65536 or more would run
    // into the font's bits.
    const std::uint64_t key = (std::uint64_t(font) << 48) | (std::uint64_t(px) << 32) | index;
    auto [it, fresh] = glyphs_.try_emplace(key);
    Glyph& g = it->second;
    g.used = frame_;
    // The entry exists before anything is loaded, so a space or a failed load is remembered with
    // inAtlas false and isn't tried again while the entry lasts.
    if (!fresh || font >= fonts_.size()) return g;
    Font& f = fonts_[font];
    std::vector<std::uint8_t> scaled;
    const unsigned char* src = nullptr;
    std::ptrdiff_t pitch = 0;
    if (f.colour) {
        if (FT_Load_Glyph(f.face, index, FT_LOAD_COLOR) != 0) return g;
        const FT_GlyphSlot s = f.face->glyph;
        if (s->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || s->bitmap.width == 0 || s->bitmap.rows == 0) return g;
        // Colour bitmaps come in the strike's own size and are scaled here: a strike of 128 drawn
        // at 32 gives k = 0.25, so 136 texels become 34.
        const float k = float(px) / float(f.strikePx);
        g.width = std::max(1, int(std::lround(float(s->bitmap.width) * k)));
        g.height = std::max(1, int(std::lround(float(s->bitmap.rows) * k)));
        g.left = int(std::lround(float(s->bitmap_left) * k));
        g.top = int(std::lround(float(s->bitmap_top) * k));
        g.page = kColour;
        scaleColour(s->bitmap, g.width, g.height, scaled);
        src = scaled.data();
        pitch = std::ptrdiff_t(g.width) * 4;
    } else {
        // The face keeps its last size, so it is set again only when another one is asked for.
        if (f.sizedPx != px) {
            FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(px));
            f.sizedPx = px;
        }
        if (FT_Load_Glyph(f.face, index, FT_LOAD_RENDER) != 0) return g;
        const FT_GlyphSlot s = f.face->glyph;
        if (s->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
        g.width = int(s->bitmap.width);
        g.height = int(s->bitmap.rows);
        g.left = s->bitmap_left;
        g.top = s->bitmap_top;
        g.page = kCoverage;
        src = s->bitmap.buffer;
        pitch = s->bitmap.pitch;
    }
    if (g.width == 0 || g.height == 0) return g;
    int x = 0, y = 0;
    if (!place(g.page, g.width, g.height, x, y)) {
        if (!reportedFull_) {
            std::cerr << "ride: one frame draws more text than the text atlas holds (" << kMaxSize << " x " << kMaxSize
                      << "); the rest of it is left out\n";
            reportedFull_ = true;
        }
        glyphs_.erase(it);   // asked again next frame, when the page has room
        // The erase has just destroyed g, so the empty member is returned in its place.
        return none_;
    }
    GlyphPage& pg = pages_[g.page];
    // The stride is worked out after place, which may have grown the page.
    const std::size_t ch = std::size_t(pg.channels), row = std::size_t(pg.size) * ch;
    for (int r = 0; r < g.height; ++r)
        std::memcpy(&pg.pixels[std::size_t(y + r) * row + std::size_t(x) * ch], src + std::ptrdiff_t(r) * pitch,
                    std::size_t(g.width) * ch);
    g.u0 = float(x);
    g.v0 = float(y);
    g.u1 = float(x + g.width);
    g.v1 = float(y + g.height);
    g.inAtlas = true;
    markDirty(pg, y, y + g.height);
    return g;
}

} // namespace render
