/*
 * Checks readJson on input that is damaged or hostile to a parser. A lone surrogate escape is
 * replaced with U+FFFD and the rest of the string is kept, while broken text or nesting past 64
 * levels gives a discarded value.
 */
#include "engine/net/json_read.hpp"

#include <gtest/gtest.h>

using engine::net::readJson;

TEST(JsonRead, ALoneSurrogateEscapeReadsAsTheReplacementCharacterAndPairsStayWhole) {
    struct Case { const char* json; const char* text; };
    const Case cases[] = {
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("a\udc00b")", "a\xEF\xBF\xBD" "b"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},                // a proper pair
        {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {R"("\\ud83d")", "\\ud83d"},                               // an escaped backslash, no escape
        {R"("\uD83D\u0041")", "\xEF\xBF\xBD" "A"},
    };
    for (const Case& c : cases) {
        auto j = readJson(c.json);
        ASSERT_TRUE(j.is_string()) << c.json;
        EXPECT_EQ(j.get<std::string>(), c.text) << c.json;
    }
    // The replacement has to reach strings inside arrays and objects too, not just a string at the
    // top.
    auto o = readJson(R"({"a":["\ud800"],"b":"\udfff"})");
    ASSERT_TRUE(o.is_object());
    EXPECT_EQ(o["a"][0], "\xEF\xBF\xBD");
}

TEST(JsonRead, NestingDeeperThanTheBoundIsMalformedAndCostsNoRecursion) {
    // nested(2) gives [[]], so the argument is the exact depth, and 64 and 65 sit on either side
    // of the bound.
    auto nested = [](int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); };
    EXPECT_TRUE(readJson(nested(64)).is_array());
    std::string why;
    EXPECT_TRUE(readJson(nested(65), &why).is_discarded());
    EXPECT_EQ(why, "nested deeper than 64 levels");
    // A parser that recursed once per bracket could run out of stack here.
    EXPECT_TRUE(readJson(nested(200000)).is_discarded());
    EXPECT_TRUE(readJson(R"({"a":")" + std::string(100, '[') + R"("})").is_object());   // brackets in a string are text
    EXPECT_TRUE(readJson("[1,").is_discarded());
    EXPECT_TRUE(readJson(R"("\u12")").is_discarded());
}
