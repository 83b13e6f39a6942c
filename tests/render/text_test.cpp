/*
 * Follows text from bytes to glyphs: UTF-8 decoding, then line breaking and cutting, then a real
 * font's glyphs placed in an atlas. The layout tests pass in `ten` as the advance function, so a
 * width is the number of characters times ten and no font is needed. The atlas test opens a font
 * file and skips itself where that file is absent.
 */
#include "render/text_atlas.hpp"
#include "render/text_layout.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using render::decodeUtf8;
using render::layoutLines;

TEST(Utf8, DecodesEveryLengthAndReplacesBadBytes) {
    struct Case { std::string in; std::u32string out; };
    // Bad bytes are replaced one by one: \xff between two letters gives one U+FFFD, and a
    // three-byte character cut after two bytes gives two.
    const Case cases[] = {
        {"abc", U"abc"},
        {"\xc3\xa9t\xc3\xa9", U"\u00e9t\u00e9"},
        {"设备已连接", U"设备已连接"},
        {"\xf0\x9f\x9a\xb4", U"\U0001F6B4"},
        {"a\xffz", U"a\ufffdz"},
        {"\xe8\xae", U"\ufffd\ufffd"},   // cut short
    };
    for (auto& c : cases) EXPECT_EQ(decodeUtf8(c.in), c.out) << c.in;
}

namespace {
// Every character is 10 units wide.
float ten(char32_t) { return 10; }
// Line offsets index `text` itself, so a space or newline at a break falls between two ranges and
// belongs to neither line.
std::vector<std::u32string> lines(std::u32string_view text, float width) {
    std::vector<std::u32string> out;
    for (auto& l : layoutLines(text, width, ten)) out.emplace_back(text.substr(l.begin, l.end - l.begin));
    return out;
}
}

TEST(TextLayout, BreaksAtSpacesBetweenCjkCharactersAndNewlines) {
    using V = std::vector<std::u32string>;
    // Width 0 turns wrapping off: 130 units stay on one line.
    EXPECT_EQ(lines(U"one two three", 0), V{U"one two three"});
    // "one two" takes 70 of the 75 units; the next word would need 130.
    EXPECT_EQ(lines(U"one two three", 75), (V{U"one two", U"three"}));
    EXPECT_EQ(lines(U"设备已连接", 30), (V{U"设备已", U"连接"}));
    EXPECT_EQ(lines(U"a\nb", 0), (V{U"a", U"b"}));
    EXPECT_EQ(lines(U"abcdefgh", 35), (V{U"abc", U"def", U"gh"}));   // no break: cut
    // Empty text still gives one line, not none.
    EXPECT_EQ(lines(U"", 100), V{U""});
}

TEST(TextLayout, LineWidthsAddTheAdvances) {
    auto l = layoutLines(U"ab cd", 0, ten);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_FLOAT_EQ(l[0].width, 50);
}

TEST(TextLayout, OneLineTextIsCutWithAnEllipsisWhereItWouldOverflow) {
    struct Case { std::u32string in; float width; std::u32string out; };
    // The ellipsis takes ten units as well: at 99, eight letters and the ellipsis make 90, while
    // nine would make 100.
    const Case cases[] = {
        {U"Maximilian", 100, U"Maximilian"},   // fits exactly
        {U"Maximilian", 99, U"Maximili\u2026"},
        {U"Ann Lee", 50, U"Ann\u2026"},         // no space left before the ellipsis
        {U"欧阳娜娜骑行", 35, U"欧阳\u2026"},
        {U"abc", 5, U""},                      // not even the ellipsis fits
        {U"abc", 0, U"abc"},                   // no width: no limit
    };
    for (const Case& c : cases) {
        std::u32string t = c.in;
        render::cutToWidth(t, c.width, ten);
        EXPECT_EQ(t, c.out) << c.width;
    }
}

TEST(TextAtlas, TheFontCoversChineseAndGlyphsLandInTheAtlas) {
    if (!std::filesystem::exists(RIDE_FONT_FILE)) GTEST_SKIP() << "font not installed: " << RIDE_FONT_FILE;
    render::TextAtlas atlas;
    std::string error;
    ASSERT_TRUE(atlas.open(RIDE_FONT_FILE, error)) << error;
    for (char32_t c : decodeUtf8("设备已连接Ab\u2026")) {
        EXPECT_TRUE(atlas.hasGlyph(c)) << std::uint32_t(c);
        const auto& g = atlas.glyph(c, 32);
        EXPECT_TRUE(g.inAtlas);
        EXPECT_GT(g.advance, 10);
        EXPECT_LT(g.advance, 40);
        EXPECT_GT(g.u1, g.u0);
        EXPECT_GT(g.v1, g.v0);
    }
    // The same glyph at double size is about twice as wide.
    EXPECT_NEAR(atlas.advance(U'设', 64), 2 * atlas.advance(U'设', 32), 2);
    EXPECT_GT(atlas.lineHeight(32), atlas.ascender(32));
    // A space has nothing to draw, so it takes no room in the atlas.
    EXPECT_FALSE(atlas.glyph(U' ', 32).inAtlas);
}
