/*
 * Shapes text into positioned glyphs and later picks out those of one line in drawing order. Each
 * paragraph gets a level, a font and a script per code point, and a run is cut wherever one of the
 * three changes. The working arrays count from the paragraph's start, while everything written to
 * the result counts from the start of the whole text. That lets a line's range be measured or
 * reordered afterwards without shaping again.
 */
#include "render/text_shaper.hpp"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>

namespace render {

namespace {

// Characters that belong to the one before them whatever font that is: joiners, variation
// selectors, skin tones, keycaps, tags and combining marks.
bool extendsCluster(char32_t c) {
    if (c == 0x200d || c == 0x20e3 || (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0x1f3fb && c <= 0x1f3ff) ||
        (c >= 0xe0020 && c <= 0xe007f) || (c >= 0xe0100 && c <= 0xe01ef))
        return true;
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
    default: return false;
    }
}

// Pictographs drawn as emoji unless asked otherwise (regional indicators included).
bool pictograph(char32_t c) { return c >= 0x1f000 && c <= 0x1faff; }

// Whether anything in the text could run right to left; most labels are spared FriBidi.
bool mayRunRightToLeft(std::u32string_view t) {
    for (char32_t c : t)
        if ((c >= 0x0590 && c <= 0x08ff) || (c >= 0xfb1d && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfefc) ||
            (c >= 0x10800 && c <= 0x10fff) || (c >= 0x1e800 && c <= 0x1efff) || c == 0x200f || c == 0x202b ||
            c == 0x202e || c == 0x2067)
            return true;
    return false;
}

bool realScript(hb_script_t s) { return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN; }

} // namespace

// A cluster's width sits on its first code point, so a range that starts inside a cluster misses
// that width. An end past the text is clipped.
float ShapedText::width(std::size_t begin, std::size_t end) const {
    float w = 0;
    for (std::size_t i = begin; i < end && i < advance.size(); ++i) w += advance[i];
    return w;
}

void ShapedText::visualOrder(std::size_t begin, std::size_t end, std::vector<std::uint32_t>& out) const {
    // The runs' parts on the line, then reversed by the bidi rule: from the highest level down
    // to the lowest odd one, every stretch at that level or above turns around.
    struct Part { std::uint32_t run; std::uint8_t level; };
    Part parts[64];
    std::vector<Part> many;
    std::size_t n = 0;
    auto add = [&](Part p) {
        // Up to 64 parts stay on the stack; the 65th copies them all into the vector, which is
        // used from then on.
        if (n < std::size(parts)) parts[n] = p;
        else { if (many.empty()) many.assign(parts, parts + n); many.push_back(p); }
        ++n;
    };
    // With no odd level, lowestOdd stays 255 and the reversing loop below does not run.
    std::uint8_t top = 0, lowestOdd = 255;
    for (std::uint32_t r = 0; r < runs.size(); ++r) {
        const ShapedRun& run = runs[r];
        if (run.end <= begin || run.begin >= end) continue;
        add({r, run.level});
        top = std::max(top, run.level);
        if (run.level % 2) lowestOdd = std::min(lowestOdd, run.level);
    }
    Part* p = many.empty() ? parts : many.data();
    // Runs A B C D at levels 0 1 2 1: level 2 turns C alone, then level 1 turns B C D, giving A D
    // C B.
    for (int level = top; level >= lowestOdd && level > 0; --level)
        for (std::size_t i = 0; i < n;) {
            if (p[i].level < level) { ++i; continue; }
            std::size_t j = i;
            while (j < n && p[j].level >= level) ++j;
            std::reverse(p + i, p + j);
            i = j;
        }
    for (std::size_t i = 0; i < n; ++i) {
        const ShapedRun& run = runs[p[i].run];
        // Glyphs within a run are already left to right, so they are just filtered: a run split
        // over two lines gives each line its own clusters.
        for (std::uint32_t g = run.firstGlyph; g < run.firstGlyph + run.glyphCount; ++g)
            if (glyphs[g].cluster >= begin && glyphs[g].cluster < end) out.push_back(g);
    }
}

TextShaper::~TextShaper() {
    if (buf_) hb_buffer_destroy(buf_);
}

void TextShaper::shape(FontSet& fonts, std::u32string_view text, int px, ShapedText& out) {
    out.glyphs.clear();
    out.runs.clear();
    // Sized before the early return, so both arrays match the text's length even when nothing is
    // shaped; a '\n' keeps zero width.
    out.advance.assign(text.size(), 0);
    out.joined.assign(text.size(), 0);
    if (!fonts.ok() || text.empty()) return;
    if (!buf_) buf_ = hb_buffer_create();
    // A private copy, because paragraph() overwrites characters that no font has.
    text_.assign(text);
    px = FontSet::clampSize(px);
    for (std::size_t b = 0; b <= text.size();) {
        std::size_t e = text.find(U'\n', b);
        if (e == std::u32string_view::npos) e = text.size();
        if (e > b) paragraph(fonts, b, e, px, out);
        b = e + 1;
    }
}

void TextShaper::paragraph(FontSet& fonts, std::size_t begin, std::size_t end, int px, ShapedText& out) {
    const std::size_t n = end - begin;
    char32_t* t = text_.data() + begin;
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();

    // Directions.
    levels_.assign(n, 0);
    if (mayRunRightToLeft({t, n})) {
        types_.resize(n);
        brackets_.resize(n);
        const auto* chars = reinterpret_cast<const FriBidiChar*>(t);
        const auto len = FriBidiStrIndex(n);
        fribidi_get_bidi_types(chars, len, types_.data());
        fribidi_get_bracket_types(chars, len, types_.data(), brackets_.data());
        // A neutral base makes FriBidi take the direction from the paragraph's first strong
        // character.
        FriBidiParType base = FRIBIDI_PAR_ON;
        // Zero means failure; the paragraph is then laid out left to right.
        if (fribidi_get_par_embedding_levels_ex(types_.data(), brackets_.data(), len, &base, levels_.data()) == 0)
            std::fill(levels_.begin(), levels_.end(), 0);
    }

    // Fonts: each character's own, a cluster's extenders its base's, neutral characters (spaces,
    // punctuation) the run's they are in when it has them, so runs are not cut needlessly.
    fontOf_.assign(n, 0);
    scriptOf_.assign(n, HB_SCRIPT_COMMON);
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = t[i];
        const auto script = hb_unicode_script(uf, c);
        scriptOf_[i] = script;
        // An extender keeps its base's font without a check that the font has it, since another
        // font would cut the cluster in two.
        if (i > 0 && extendsCluster(c)) { fontOf_[i] = fontOf_[i - 1]; continue; }
        // U+2764 followed by U+FE0F asks for an emoji font, as does a character joined by U+200D
        // to one in a colour font.
        const bool asEmoji = pictograph(c) || (i + 1 < n && t[i + 1] == 0xfe0f) ||
                             (i > 0 && t[i - 1] == 0x200d && fonts[fontOf_[i - 1]].colour);
        if (i > 0 && !asEmoji && !realScript(script) && !fonts[fontOf_[i - 1]].colour && fonts.has(fontOf_[i - 1], c)) {
            fontOf_[i] = fontOf_[i - 1];
            continue;
        }
        std::size_t f = fonts.fontFor(c, asEmoji);
        if (f == FontSet::npos) {
            t[i] = 0xfffd;   // a box, in the primary font
            f = 0;
        }
        fontOf_[i] = std::uint32_t(f);
    }
    // Neutral characters take the script around them (the one before, else the one after).
    for (std::size_t i = 1; i < n; ++i)
        if (!realScript(hb_script_t(scriptOf_[i]))) scriptOf_[i] = scriptOf_[i - 1];
    // The forward pass leaves just the leading neutrals unresolved, and this one fills them. n - 1
    // relies on shape() skipping empty paragraphs.
    for (std::size_t i = n - 1; i-- > 0;)
        if (!realScript(hb_script_t(scriptOf_[i]))) scriptOf_[i] = scriptOf_[i + 1];

    // Positions come back in 64ths of a pixel, so an advance of 640 is 10 pixels.
    const int scale = px * 64;
    for (std::size_t rb = 0; rb < n;) {
        std::size_t re = rb + 1;
        while (re < n && levels_[re] == levels_[rb] && fontOf_[re] == fontOf_[rb] && scriptOf_[re] == scriptOf_[rb]) ++re;
        Font& font = fonts[fontOf_[rb]];
        hb_buffer_clear_contents(buf_);
        // The whole paragraph is passed with the run's range, so HarfBuzz sees the neighbouring
        // characters for contextual forms, and cluster values count from the paragraph's start.
        hb_buffer_add_utf32(buf_, reinterpret_cast<const std::uint32_t*>(t), int(n), unsigned(rb), int(re - rb));
        hb_buffer_set_direction(buf_, levels_[rb] % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf_, hb_script_t(scriptOf_[rb]));
        // Direction and script are already set, so this fills in the language.
        hb_buffer_guess_segment_properties(buf_);
        // The scale lives in the font object, which other sizes share, so it is set before each
        // run is shaped.
        hb_font_set_scale(font.hbFont, scale, scale);
        hb_shape(font.hbFont, buf_, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf_, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf_, &count);
        ShapedRun run;
        run.begin = std::uint32_t(begin + rb);
        run.end = std::uint32_t(begin + re);
        run.level = std::uint8_t(levels_[rb]);
        run.firstGlyph = std::uint32_t(out.glyphs.size());
        run.glyphCount = count;
        // Everything after the run's first code point starts as joined, and each glyph then clears
        // its own cluster's start. If "ffi" becomes one ligature, joined ends as 0, 1, 1 and the
        // full width lies on the first 'f'.
        for (std::size_t i = begin + rb + 1; i < begin + re; ++i) out.joined[i] = 1;
        for (unsigned g = 0; g < count; ++g) {
            ShapedGlyph sg;
            sg.index = info[g].codepoint;
            sg.cluster = std::uint32_t(begin + info[g].cluster);
            sg.advance = float(pos[g].x_advance) / 64.f;
            sg.dx = float(pos[g].x_offset) / 64.f;
            sg.dy = float(pos[g].y_offset) / 64.f;
            sg.font = std::uint8_t(fontOf_[rb]);
            // Summed, because several glyphs can share a cluster, such as a base and its mark.
            out.advance[sg.cluster] += sg.advance;
            out.joined[sg.cluster] = 0;
            out.glyphs.push_back(sg);
        }
        if (count) out.joined[begin + rb] = 0;
        out.runs.push_back(run);
        rb = re;
    }
}

} // namespace render
