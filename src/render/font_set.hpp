#pragma once
// The fonts text is drawn from: the primary one (Latin and CJK, and the line metrics) and the
// fallbacks tried per character after it (Arabic and Hebrew, colour emoji). Each font is open
// twice, in FreeType to rasterise its glyphs and in HarfBuzz to shape runs of it.
#include <cstdint>
#include <string>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_blob_t hb_blob_t;
typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;

namespace render {

struct Font {
    std::string file;
    FT_Face face = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hbFace = nullptr;
    hb_font_t* hbFont = nullptr;
    // A colour font of bitmaps at one size (emoji): its glyphs are scaled from `strikePx`.
    bool colour = false;
    int strikePx = 0;
    int sizedPx = 0;   // the pixel size FreeType's face is set to
};

class FontSet {
public:
    FontSet() = default;
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // The first file must open; a fallback that does not is left out, said once on standard
    // error, and its characters draw as the primary font's replacement box.
    bool open(const std::vector<std::string>& files, std::string& error);
    bool ok() const { return !fonts_.empty(); }
    std::size_t size() const { return fonts_.size(); }
    Font& operator[](std::size_t i) { return fonts_[i]; }
    const Font& operator[](std::size_t i) const { return fonts_[i]; }

    bool has(std::size_t font, char32_t c) const;
    // The font that draws `c`: the first that has it, the colour font first for characters
    // shown as emoji (pictographs, or any character asking for it with U+FE0F); none: npos.
    std::size_t fontFor(char32_t c, bool asEmoji) const;
    static constexpr std::size_t npos = std::size_t(-1);

    // Pixels above the baseline and from line to line, from the primary font.
    float ascender(int px) const;
    float lineHeight(int px) const;
    static int clampSize(int px);

private:
    FT_Library lib_ = nullptr;
    std::vector<Font> fonts_;
    void close(Font& f);
};

// The default fonts: `primary`, then the system's fallbacks.
std::vector<std::string> fontFiles(const std::string& primary);

} // namespace render
