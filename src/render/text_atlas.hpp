#pragma once
// Glyphs rasterised by FreeType on first use into one coverage atlas, keyed by code point and
// pixel size. The bitmap lives here; the GPU copy is refreshed from it when `dirty`.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace render {

struct Glyph {
    float advance = 0;              // pixels
    int width = 0, height = 0;      // bitmap size
    int left = 0, top = 0;          // bitmap offset from the pen on the baseline (top: up)
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool inAtlas = false;           // false: nothing to draw (space, or the atlas is full)
};

class TextAtlas {
public:
    static constexpr int kSize = 1024;

    TextAtlas() = default;
    ~TextAtlas();
    TextAtlas(const TextAtlas&) = delete;
    TextAtlas& operator=(const TextAtlas&) = delete;

    bool open(const std::string& fontFile, std::string& error);
    bool hasGlyph(char32_t c) const;
    const Glyph& glyph(char32_t c, int pixelSize);
    float advance(char32_t c, int pixelSize) { return glyph(c, pixelSize).advance; }
    float ascender(int pixelSize) const;   // pixels above the baseline of a line
    float lineHeight(int pixelSize) const;

    // Starts over when the atlas filled up during the last frame; call between frames.
    void beginFrame();
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    bool dirty = true;
    // The white corner that solid quads sample.
    float whiteU() const { return 1.0f / kSize; }
    float whiteV() const { return 1.0f / kSize; }
    // A round spot with a soft edge beside it, for discs drawn as one quad: u0, v0, u1, v1.
    static constexpr int kDiscSize = 32;
    static constexpr float kDiscU0 = 6.0f / kSize, kDiscU1 = float(6 + kDiscSize) / kSize;
    static constexpr float kDiscV0 = 0, kDiscV1 = float(kDiscSize) / kSize;

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    int faceSize_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    int penX_ = 0, penY_ = 0, rowH_ = 0;
    bool full_ = false;
    bool reportedFull_ = false;
    void reset();
};

} // namespace render
