#include "render/text_atlas.hpp"

#include "render/freetype_on_demand.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

namespace render {

TextAtlas::~TextAtlas() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
}

bool TextAtlas::open(const std::string& fontFile, std::string& error) {
    if (const std::string why = freetypeUnavailable(); !why.empty()) {
        error = why;
        return false;
    }
    if (FT_Init_FreeType(&lib_) != 0) { error = "FreeType does not start"; return false; }
    if (FT_New_Face(lib_, fontFile.c_str(), 0, &face_) != 0) {
        error = "cannot open the font " + fontFile;
        return false;
    }
    reset();
    return true;
}

void TextAtlas::reset() {
    pixels_.assign(std::size_t(kSize) * kSize, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels_[std::size_t(y) * kSize + std::size_t(x)] = 255;
    // The spot: full inside, fading to nothing over its outer two texels.
    constexpr float r = kDiscSize / 2.0f;
    for (int y = 0; y < kDiscSize; ++y)
        for (int x = 0; x < kDiscSize; ++x) {
            const float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r);
            const float cover = std::clamp((r - d) / 2, 0.f, 1.f);
            pixels_[std::size_t(y) * kSize + std::size_t(6 + x)] = std::uint8_t(std::lround(cover * 255));
        }
    glyphs_.clear();
    penX_ = 8 + kDiscSize;
    penY_ = 0;
    rowH_ = kDiscSize + 2;
    full_ = false;
    dirty = true;
}

void TextAtlas::beginFrame() {
    if (full_) reset();
}

bool TextAtlas::hasGlyph(char32_t c) const { return face_ && FT_Get_Char_Index(face_, c) != 0; }

static int clampSize(int px) { return std::clamp(px, 4, 256); }

float TextAtlas::ascender(int px) const {
    if (!face_) return 0;
    return float(clampSize(px)) * float(face_->ascender) / float(face_->units_per_EM);
}

float TextAtlas::lineHeight(int px) const {
    if (!face_) return 0;
    return float(clampSize(px)) * float(face_->height) / float(face_->units_per_EM);
}

const Glyph& TextAtlas::glyph(char32_t c, int px) {
    px = clampSize(px);
    std::uint64_t key = (std::uint64_t(c) << 16) | std::uint64_t(px);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Glyph& g = glyphs_[key];
    if (!face_) return g;
    if (faceSize_ != px) {
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(px));
        faceSize_ = px;
    }
    FT_UInt index = FT_Get_Char_Index(face_, c);
    if (index == 0 && c != U' ') index = FT_Get_Char_Index(face_, 0xfffd);
    if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER) != 0) return g;
    FT_GlyphSlot s = face_->glyph;
    g.advance = float(s->advance.x) / 64.f;
    g.width = int(s->bitmap.width);
    g.height = int(s->bitmap.rows);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    if (g.width == 0 || g.height == 0) return g;
    if (penX_ + g.width + 1 > kSize) { penX_ = 0; penY_ += rowH_ + 1; rowH_ = 0; }
    if (penY_ + g.height + 1 > kSize) {
        full_ = true;
        if (!reportedFull_) {
            std::cerr << "ride: the text atlas is full; it starts over next frame\n";
            reportedFull_ = true;
        }
        return g;
    }
    for (int y = 0; y < g.height; ++y)
        std::memcpy(&pixels_[std::size_t(penY_ + y) * kSize + std::size_t(penX_)],
                    s->bitmap.buffer + std::ptrdiff_t(y) * s->bitmap.pitch, std::size_t(g.width));
    g.u0 = float(penX_) / kSize;
    g.v0 = float(penY_) / kSize;
    g.u1 = float(penX_ + g.width) / kSize;
    g.v1 = float(penY_ + g.height) / kSize;
    g.inAtlas = true;
    penX_ += g.width + 1;
    rowH_ = std::max(rowH_, g.height);
    dirty = true;
    return g;
}

} // namespace render
