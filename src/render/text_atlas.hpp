#pragma once
// Glyphs rasterised by FreeType on first use, keyed by font, glyph and pixel size, in two pages:
// coverage (one byte a texel, tinted by the text's colour) and colour (RGBA, for emoji, drawn
// as they are). Texture coordinates are in texels, so a page can grow in the middle of a frame
// without moving what was placed; between frames a page that fills up keeps only the glyphs the
// last frame drew and packs them anew, so no glyph a frame draws is ever missing. The bitmaps
// live here; the GPU copies are refreshed from the rows marked dirty.
#include "render/font_set.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace render {

struct Glyph {
    int width = 0, height = 0;      // bitmap size in pixels
    int left = 0, top = 0;          // bitmap offset from the pen on the baseline (top: up)
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;   // texels of its page
    std::uint8_t page = 0;          // TextAtlas::kCoverage or kColour
    bool inAtlas = false;           // false: nothing to draw (a space, or a failed load)
    std::uint32_t used = 0;         // the frame that last asked for it
};

struct GlyphPage {
    int size = 0;                   // texels, square
    int channels = 1;
    std::vector<std::uint8_t> pixels;
    int penX = 0, penY = 0, rowH = 0;
    int dirtyY0 = 0, dirtyY1 = 0;   // rows changed since the GPU copy was made
    bool remade = true;             // the size or every row changed: upload it whole
    std::uint64_t version = 0;      // counts changes, so a picture of them knows it is stale
};

class TextAtlas {
public:
    static constexpr std::uint8_t kCoverage = 0, kColour = 1;
    static constexpr int kMaxSize = 4096;

    TextAtlas() = default;
    TextAtlas(const TextAtlas&) = delete;
    TextAtlas& operator=(const TextAtlas&) = delete;

    // The primary font and the system's fallbacks (render/font_set.hpp).
    bool open(const std::string& fontFile, std::string& error);
    bool open(const std::vector<std::string>& fontFiles, std::string& error);
    FontSet& fonts() { return fonts_; }
    bool hasGlyph(char32_t c) const { return fonts_.fontFor(c, false) != FontSet::npos; }
    const Glyph& glyph(std::uint8_t font, std::uint32_t index, int pixelSize);
    float ascender(int pixelSize) const { return fonts_.ascender(pixelSize); }
    float lineHeight(int pixelSize) const { return fonts_.lineHeight(pixelSize); }

    // Call between frames: pages filled past three quarters are packed anew with the glyphs
    // the last frame drew, and grow when those alone take half.
    void beginFrame();
    std::uint32_t frame() const { return frame_; }
    const GlyphPage& page(int i) const { return pages_[std::size_t(i)]; }
    void uploaded(int i);
    std::size_t glyphCount() const { return glyphs_.size(); }

    // The white corner that solid quads sample, in texels of the coverage page.
    static constexpr float whiteU() { return 2; }
    static constexpr float whiteV() { return 2; }
    // A round spot with a soft edge beside it, for discs drawn as one quad: u0, v0, u1, v1.
    static constexpr int kDiscSize = 32;
    static constexpr float kDiscU0 = 6, kDiscU1 = float(6 + kDiscSize);
    static constexpr float kDiscV0 = 0, kDiscV1 = float(kDiscSize);

private:
    FontSet fonts_;
    GlyphPage pages_[2];
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::uint32_t frame_ = 1;
    bool reportedFull_ = false;
    Glyph none_;   // what a glyph the full atlas has no room for draws: nothing
    void clearPage(std::uint8_t p, int size);
    bool place(std::uint8_t p, int w, int h, int& x, int& y);
    void grow(std::uint8_t p);
    void repack(std::uint8_t p);
    void markDirty(GlyphPage& pg, int y0, int y1);
    bool rasterise(Font& font, std::uint32_t index, int px, Glyph& g);
};

} // namespace render
