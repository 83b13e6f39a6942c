/*
 * Opens the text fonts and picks one for each character. open() loads every file into FreeType and
 * HarfBuzz, keeping the order given, and fontFor() searches in that order. The font at index 0 is
 * the primary one: it must load, and the line metrics come from it. The set owns all the handles,
 * and close() releases them one font at a time.
 */
#include "render/font_set.hpp"

#include "render/freetype_on_demand.hpp"
#include "render/shaping_on_demand.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <iostream>

namespace render {

std::vector<std::string> fontFiles(const std::string& primary) {
    std::vector<std::string> files{primary};
#ifdef RIDE_FALLBACK_FONTS
    // A list separated by ':', set by the build to the Debian packages' files.
    const std::string list = RIDE_FALLBACK_FONTS;
    // Empty entries are skipped: "a::b" adds a and b. For the last entry e is the list's length,
    // so b moves past the end and the loop stops.
    for (std::size_t b = 0; b < list.size();) {
        std::size_t e = list.find(':', b);
        if (e == std::string::npos) e = list.size();
        if (e > b) files.push_back(list.substr(b, e - b));
        b = e + 1;
    }
#endif
    return files;
}

FontSet::~FontSet() {
    // Faces go before the library, because FT_Done_FreeType also destroys the faces still open in
    // it.
    for (Font& f : fonts_) close(f);
    if (lib_) FT_Done_FreeType(lib_);
}

void FontSet::close(Font& f) {
    if (f.hbFont) hb_font_destroy(f.hbFont);
    if (f.hbFace) hb_face_destroy(f.hbFace);
    if (f.blob) hb_blob_destroy(f.blob);
    if (f.face) FT_Done_Face(f.face);
    // Nulls the handles, so closing the same entry again releases nothing.
    f = {};
}

bool FontSet::open(const std::vector<std::string>& files, std::string& error) {
    for (const std::string& why : {freetypeUnavailable(), harfbuzzUnavailable(), fribidiUnavailable()})
        if (!why.empty()) { error = why; return false; }
    if (files.empty()) { error = "no font file given"; return false; }
    // The checks above leave an earlier set of fonts in place; a failure from here on leaves the
    // set empty.
    for (Font& f : fonts_) close(f);   // opened anew: the fonts given now, no others
    fonts_.clear();
    if (!lib_ && FT_Init_FreeType(&lib_) != 0) { error = "FreeType does not start"; return false; }
    for (std::size_t i = 0; i < files.size(); ++i) {
        Font f;
        f.file = files[i];
        std::string why;
        if (FT_New_Face(lib_, f.file.c_str(), 0, &f.face) != 0) {
            f.face = nullptr;
            why = "cannot open the font " + f.file;
        } else if (!FT_IS_SCALABLE(f.face)) {
            // A bitmap font (the colour emoji) draws from its largest strike, scaled down.
            if (f.face->num_fixed_sizes <= 0 || FT_Select_Size(f.face, f.face->num_fixed_sizes - 1) != 0)
                why = "the font " + f.file + " has no size to draw at";
            f.colour = FT_HAS_COLOR(f.face);
            f.strikePx = int(f.face->size->metrics.y_ppem);
            if (f.strikePx <= 0) why = "the font " + f.file + " has no size to draw at";
        }
        if (why.empty()) {
            f.blob = hb_blob_create_from_file(f.file.c_str());
            f.hbFace = f.blob ? hb_face_create(f.blob, 0) : nullptr;
            f.hbFont = f.hbFace ? hb_font_create(f.hbFace) : nullptr;
            if (!f.hbFont) why = "HarfBuzz cannot open the font " + f.file;
        }
        if (!why.empty()) {
            close(f);
            // Skipping the first file would move a fallback to index 0, where the metrics are
            // read. A skipped fallback shifts the later ones, so an index in fonts_ need not match
            // one in files.
            if (i == 0) { error = why; return false; }
            std::cerr << "ride: " << why << "; its characters draw as boxes\n";
            continue;
        }
        // Font has no destructor, so the handles still held in f are not released when it goes out
        // of scope.
        fonts_.push_back(std::move(f));
    }
    return true;
}

bool FontSet::has(std::size_t font, char32_t c) const {
    if (font >= fonts_.size()) return false;
    hb_codepoint_t g = 0;
    // Glyph 0 is the font's box for missing characters, so it counts as not having the character.
    return hb_font_get_nominal_glyph(fonts_[font].hbFont, c, &g) && g != 0;
}

// Plain fonts go before colour ones unless an emoji is asked for, so a digit that both contain
// draws as text. The last pass lets a colour font serve a character no plain font has.
std::size_t FontSet::fontFor(char32_t c, bool asEmoji) const {
    if (asEmoji)
        for (std::size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i].colour && has(i, c)) return i;
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (!fonts_[i].colour && has(i, c)) return i;
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (has(i, c)) return i;
    return npos;
}

int FontSet::clampSize(int px) { return std::clamp(px, 4, 256); }

float FontSet::ascender(int px) const {
    if (fonts_.empty()) return 0;
    const FT_Face f = fonts_[0].face;
    // Scales font units to pixels: an ascender of 880 in an em of 1000 gives 17.6 at 20 px. A
    // request for 2 px is measured as 4.
    return float(clampSize(px)) * float(f->ascender) / float(f->units_per_EM);
}

float FontSet::lineHeight(int px) const {
    if (fonts_.empty()) return 0;
    const FT_Face f = fonts_[0].face;
    return float(clampSize(px)) * float(f->height) / float(f->units_per_EM);
}

} // namespace render
