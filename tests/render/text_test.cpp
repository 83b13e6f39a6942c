#include "render/text_atlas.hpp"
#include "render/text_block.hpp"
#include "render/text_layout.hpp"
#include "render/text_shaper.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>

using render::decodeUtf8;
using render::layoutLines;

TEST(Utf8, DecodesEveryLengthAndReplacesBadBytes) {
    struct Case { std::string in; std::u32string out; };
    const Case cases[] = {
        {"abc", U"abc"},
        {"\xc3\xa9t\xc3\xa9", U"\u00e9t\u00e9"},
        {"设备已连接", U"设备已连接"},
        {"\xf0\x9f\x9a\xb4", U"\U0001F6B4"},
        {"a\xffz", U"a\ufffdz"},
        {"\xed\xa0\x80", U"\ufffd\ufffd\ufffd"},   // a surrogate is no character
        {"\xe8\xae", U"\ufffd\ufffd"},   // cut short
    };
    for (auto& c : cases) EXPECT_EQ(decodeUtf8(c.in), c.out) << c.in;
}

namespace {
// Every character is 10 units wide and a cluster of its own, except where `joined` says.
std::vector<std::u32string> lines(std::u32string_view text, float width, std::vector<std::uint8_t> joined = {}) {
    const std::vector<float> ten(text.size(), 10);
    std::vector<float> adv = ten;
    for (std::size_t i = 0; i < joined.size() && i < adv.size(); ++i)
        if (joined[i]) adv[i] = 0;
    std::vector<render::TextLine> ls;
    layoutLines(text, adv, joined, width, ls);
    std::vector<std::u32string> out;
    for (auto& l : ls) out.emplace_back(text.substr(l.begin, l.end - l.begin));
    return out;
}
}

TEST(TextLayout, BreaksAtSpacesBetweenCjkCharactersAndNewlinesNeverInsideAClusters) {
    using V = std::vector<std::u32string>;
    EXPECT_EQ(lines(U"one two three", 0), V{U"one two three"});
    EXPECT_EQ(lines(U"one two three", 75), (V{U"one two", U"three"}));
    EXPECT_EQ(lines(U"设备已连接", 30), (V{U"设备已", U"连接"}));
    EXPECT_EQ(lines(U"a\nb", 0), (V{U"a", U"b"}));
    EXPECT_EQ(lines(U"abcdefgh", 35), (V{U"abc", U"def", U"gh"}));   // no break: cut
    EXPECT_EQ(lines(U"", 100), V{U""});
    // "e" and its accent are one cluster: the cut goes before them, not between.
    EXPECT_EQ(lines(U"abe\u0301cd", 25, {0, 0, 0, 1, 0, 0}), (V{U"ab", U"e\u0301c", U"d"}));
}

TEST(TextLayout, LineWidthsAddTheAdvances) {
    const std::vector<float> adv{10, 10, 5, 10, 10};
    std::vector<render::TextLine> l;
    layoutLines(U"ab cd", adv, {}, 0, l);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_FLOAT_EQ(l[0].width, 45);
}

TEST(TextLayout, AnEllipsisKeepsWholeClustersAndNoSpaceBeforeIt) {
    struct Case { std::u32string in; std::vector<std::uint8_t> joined; float room; std::size_t keep; };
    const Case cases[] = {
        {U"Maximilian", {}, 100, 10},
        {U"Maximilian", {}, 89, 8},
        {U"Ann Lee", {}, 40, 3},                     // "Ann " fits, the space goes
        {U"abe\u0301cd", {0, 0, 0, 1, 0, 0}, 30, 4},   // the accent comes with its "e"
        {U"abe\u0301cd", {0, 0, 0, 1, 0, 0}, 25, 2},
        {U"abc", {}, -5, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> adv(c.in.size(), 10);
        for (std::size_t i = 0; i < c.joined.size(); ++i)
            if (c.joined[i]) adv[i] = 0;
        EXPECT_EQ(render::keepWithin(c.in, adv, c.joined, c.room), c.keep) << c.room;
    }
}


namespace {

bool fontsInstalled() {
    for (const std::string& f : render::fontFiles(RIDE_FONT_FILE))
        if (!std::filesystem::exists(f)) return false;
    return true;
}

class Shaping : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fontsInstalled()) GTEST_SKIP() << "the fonts are not all installed";
        std::string error;
        ASSERT_TRUE(atlas.open(RIDE_FONT_FILE, error)) << error;
        ASSERT_EQ(atlas.fonts().size(), 3u);
    }
    const render::ShapedText& shape(std::u32string_view t, int px = 32) {
        shaper.shape(atlas.fonts(), t, px, shaped);
        return shaped;
    }
    // The code points the glyphs of [begin, end) draw, left to right.
    std::vector<std::uint32_t> drawnOrder(std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t> order, clusters;
        shaped.visualOrder(begin, end, order);
        for (std::uint32_t g : order) clusters.push_back(shaped.glyphs[g].cluster);
        return clusters;
    }
    render::TextAtlas atlas;
    render::TextShaper shaper;
    render::ShapedText shaped;
};

constexpr std::uint8_t kPrimary = 0, kArabicHebrew = 1, kEmoji = 2;

} // namespace

TEST_F(Shaping, EveryScriptFindsItsFontAndNoCharacterIsABox) {
    struct Case { const char* text; std::vector<std::uint8_t> fonts; };
    const Case cases[] = {
        {"骑手小王", {kPrimary}},
        {"سارة", {kArabicHebrew}},
        {"שרה", {kArabicHebrew}},
        {"\U0001F6B4 Ann", {kEmoji, kPrimary}},
        {"\U0001F44D\U0001F3FD", {kEmoji}},                          // a skin tone stays with its hand
        {"\u2764\ufe0f", {kEmoji}},                                  // asked for as emoji
        {"Ann 骑手 سارة \U0001F44D", {kPrimary, kArabicHebrew, kEmoji}},
    };
    for (const Case& c : cases) {
        const std::u32string t = decodeUtf8(c.text);
        const auto& s = shape(t);
        std::set<std::uint8_t> used;
        for (const auto& g : s.glyphs) {
            EXPECT_NE(g.index, 0u) << c.text << ": a character drew as the missing glyph";
            used.insert(g.font);
        }
        EXPECT_EQ(used, std::set<std::uint8_t>(c.fonts.begin(), c.fonts.end())) << c.text;
        EXPECT_GT(s.width(0, t.size()), 0) << c.text;
    }
}

TEST_F(Shaping, ArabicLettersJoinAndRightToLeftRunsReadFromTheRight) {
    // A letter alone and the same letter starting a word are different glyphs.
    const std::uint32_t alone = shape(U"س").glyphs.at(0).index;
    const auto& word = shape(U"سارة");
    ASSERT_EQ(word.glyphs.size(), 4u);
    EXPECT_EQ(drawnOrder(0, 4), (std::vector<std::uint32_t>{3, 2, 1, 0}));
    std::uint32_t first = 0;
    for (const auto& g : word.glyphs)
        if (g.cluster == 0) first = g.index;
    EXPECT_NE(first, alone);
    // In a left-to-right line the Arabic name keeps its own order inside; in a right-to-left
    // one the Latin word stands whole at the left.
    shape(U"Ann سارة");
    EXPECT_EQ(drawnOrder(0, 8), (std::vector<std::uint32_t>{0, 1, 2, 3, 7, 6, 5, 4}));
    shape(U"سارة Ann");
    EXPECT_EQ(drawnOrder(0, 8), (std::vector<std::uint32_t>{5, 6, 7, 4, 3, 2, 1, 0}));
    // Each paragraph has its own direction.
    shape(U"سارة\nAnn");
    EXPECT_EQ(drawnOrder(5, 8), (std::vector<std::uint32_t>{5, 6, 7}));
}

TEST_F(Shaping, WhatIsMeasuredIsWhatIsDrawn) {
    render::TextBlockMaker maker;
    render::TextBlock b;
    for (const char* text : {"\U0001F6B4 Ann", "سارة", "骑手小王", "Ann 骑手 سارة \U0001F44D great ride"}) {
        maker.make(atlas, text, 30, 0, false, b);
        ASSERT_EQ(b.lines.size(), 1u) << text;
        // The ink of the last glyph on the right ends near the measured width.
        float right = 0;
        for (const auto& p : b.glyphs) {
            const auto& g = atlas.glyph(p.font, p.index, b.px);
            if (g.inAtlas) right = std::max(right, p.x + float(g.left + g.width));
        }
        EXPECT_NEAR(right, b.width(), 0.2f * 30) << text;
        // Cut to half its width with an ellipsis, it stays within that half.
        render::TextBlock cut;
        maker.make(atlas, text, 30, b.width() / 2, false, cut);
        EXPECT_LE(cut.width(), b.width() / 2 + 0.01f) << text;
        EXPECT_GT(cut.glyphs.size(), 0u) << text;
        // Wrapped at half the width, no line is wider than that unless it is one cluster.
        render::TextBlock wrapped;
        maker.make(atlas, text, 30, b.width() / 2, true, wrapped);
        EXPECT_GT(wrapped.lines.size(), 1u) << text;
        for (const auto& l : wrapped.lines) {
            if (l.count > 1) {
                EXPECT_LE(l.width, b.width() / 2 + 0.01f) << text;
            }
        }
    }
}

TEST_F(Shaping, HostileInputDrawsBoxesOrNothingButNeverFails) {
    render::TextBlockMaker maker;
    render::TextBlock b;
    std::string manyRuns;   // more runs in a line than the reordering keeps on its stack
    for (int i = 0; i < 100; ++i) manyRuns += i % 2 ? "سارة " : "Ann ";
    const std::string cases[] = {std::string("\xff\xfe\x80", 3), std::string("a\0b", 3), "\U0010FFFF\U000E0001",
                                 std::string(5000, 'x'), "\u202e\u202b\u2067abc", "\ufe0f\u200d\U0001F3FB", manyRuns,
                                 "\xed\xa0\x80\xf4\x90\x80\x80"};   // a surrogate and a code point past U+10FFFF
    for (const std::string& s : cases)
        for (float w : {0.f, -5.f, 1.f, 1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
            for (bool wrap : {false, true}) {
                maker.make(atlas, s, 20, w, wrap, b);
                std::size_t placed = 0;
                for (const auto& l : b.lines) placed += l.count;
                EXPECT_EQ(placed, b.glyphs.size());
                for (const auto& p : b.glyphs) {
                    EXPECT_LT(p.font, atlas.fonts().size());
                    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
                }
            }
}

TEST_F(Shaping, ColourGlyphsKeepTheirColoursAndTextIsCoverage) {
    const auto& s = shape(U"\U0001F6B4A");
    ASSERT_EQ(s.glyphs.size(), 2u);
    const render::Glyph& bike = atlas.glyph(s.glyphs[0].font, s.glyphs[0].index, 40);
    const render::Glyph& a = atlas.glyph(s.glyphs[1].font, s.glyphs[1].index, 40);
    ASSERT_TRUE(bike.inAtlas && a.inAtlas);
    EXPECT_EQ(bike.page, render::TextAtlas::kColour);
    EXPECT_EQ(a.page, render::TextAtlas::kCoverage);
    // Scaled from its bitmap to about the text's size, with more than one hue in it.
    EXPECT_NEAR(bike.height, 40, 10);
    const auto& pg = atlas.page(render::TextAtlas::kColour);
    std::set<int> hues;
    for (int y = int(bike.v0); y < int(bike.v1); ++y)
        for (int x = int(bike.u0); x < int(bike.u1); ++x) {
            const std::uint8_t* p = &pg.pixels[(std::size_t(y) * std::size_t(pg.size) + std::size_t(x)) * 4];
            if (p[3] > 200) hues.insert((p[0] / 64) * 16 + (p[1] / 64) * 4 + p[2] / 64);
        }
    EXPECT_GE(hues.size(), 3u);
}

// A flood of distinct characters, a frame's worth at a time: every glyph a frame asks for is in
// the atlas with its own bitmap (as FreeType draws it) when the frame draws, and the atlas stays
// bounded instead of holding every character ever seen.
TEST_F(Shaping, AFloodOfNewCharactersNeverLeavesAGlyphOfTheFrameMissing) {
    constexpr int kPx = 27, kPerFrame = 800;
    render::Font& f = atlas.fonts()[kPrimary];
    std::vector<std::uint32_t> frame;
    char32_t next = 0x4e00;
    for (int n = 0; n < 25; ++n) {
        atlas.beginFrame();
        frame.clear();
        // Half the frame's characters are new, half were drawn the frame before.
        for (int i = 0; i < kPerFrame; ++i) {
            const char32_t c = i < kPerFrame / 2 ? next++ : char32_t(next - 1 - std::uint32_t(i));
            frame.push_back(FT_Get_Char_Index(f.face, c));
        }
        for (std::uint32_t index : frame) atlas.glyph(kPrimary, index, kPx);
        const auto& pg = atlas.page(render::TextAtlas::kCoverage);
        for (std::size_t i = 0; i < frame.size(); i += 7) {
            const render::Glyph& g = atlas.glyph(kPrimary, frame[i], kPx);
            ASSERT_TRUE(g.inAtlas) << "frame " << n << " glyph " << frame[i];
            FT_Set_Pixel_Sizes(f.face, 0, kPx);
            f.sizedPx = kPx;
            ASSERT_EQ(FT_Load_Glyph(f.face, frame[i], FT_LOAD_RENDER), 0);
            const FT_Bitmap& bm = f.face->glyph->bitmap;
            ASSERT_EQ(g.width, int(bm.width));
            ASSERT_EQ(g.height, int(bm.rows));
            for (int y = 0; y < g.height; ++y)
                ASSERT_EQ(0, std::memcmp(&pg.pixels[std::size_t(int(g.v0) + y) * std::size_t(pg.size) + std::size_t(g.u0)],
                                         bm.buffer + std::ptrdiff_t(y) * bm.pitch, bm.width))
                    << "frame " << n << " glyph " << frame[i] << " row " << y;
        }
    }
    // 10,000 characters went through; a frame's 800 fit in a 2048 page.
    EXPECT_LE(atlas.page(render::TextAtlas::kCoverage).size, 2048);
}

// The painter's kept blocks: text that fits shares the block laid out with no limit; text that
// does not is cut or wrapped as if laid out afresh; a block still drawn survives the pruning.
TEST_F(Shaping, KeptBlocksAreTheBlocksAFreshLayoutGives) {
    render::TextBlockCache cache;
    render::TextBlockMaker maker;
    render::TextBlock fresh;
    const char* name = "Ann 骑手 سارة \U0001F44D Fairweather";
    const render::TextBlock& natural = cache.get(atlas, name, 24, 0, false);
    EXPECT_EQ(&cache.get(atlas, name, 24, natural.width() + 50, false), &natural);
    EXPECT_EQ(&cache.get(atlas, name, 24, natural.width() + 50, true), &natural);
    auto same = [](const render::TextBlock& a, const render::TextBlock& b) {
        if (a.glyphs.size() != b.glyphs.size() || a.lines.size() != b.lines.size()) return false;
        for (std::size_t i = 0; i < a.glyphs.size(); ++i)
            if (a.glyphs[i].index != b.glyphs[i].index || a.glyphs[i].x != b.glyphs[i].x) return false;
        return true;
    };
    for (bool wrap : {false, true}) {
        const float narrow = natural.width() / 2;
        maker.make(atlas, name, 24, narrow, wrap, fresh);
        EXPECT_TRUE(same(cache.get(atlas, name, 24, narrow, wrap), fresh)) << wrap;
    }
    // Many frames of ever new texts: what the last frame drew is still laid out right.
    for (int frame = 0; frame < 40; ++frame) {
        atlas.beginFrame();
        for (int i = 0; i < 100; ++i) cache.get(atlas, "line " + std::to_string(frame * 100 + i), 24, 0, false);
        cache.get(atlas, name, 24, 0, false);
    }
    EXPECT_LT(cache.size(), 2000u);
    maker.make(atlas, name, 24, 0, false, fresh);
    EXPECT_TRUE(same(cache.get(atlas, name, 24, 0, false), fresh));
}
