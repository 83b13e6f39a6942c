#include "render/text_atlas.hpp"
#include "render/text_layout.hpp"

#include <gtest/gtest.h>

#include <filesystem>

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

// (font tests follow)
