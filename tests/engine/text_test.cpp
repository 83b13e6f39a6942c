/*
 * Checks text helpers by exact output: joining keeps empty items, number printing drops needless
 * digits and the sign of zero, and the parsers must reject a malformed string whole, not read its
 * valid start.
 */
#include "engine/util/text.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine::text;

TEST(Text, JoinKeepsEveryItemInItsPlace) {
    EXPECT_EQ(join(std::vector<std::string>{}), "");
    EXPECT_EQ(join(std::vector<std::string>{"a"}), "a");
    EXPECT_EQ(join(std::vector<std::string>{"", "b", ""}), ",b,");
    EXPECT_EQ(join(std::vector<int>{1, 2, 3}, [](int v) { return std::to_string(v); }, " / "), "1 / 2 / 3");
}

TEST(Text, NumbersReadStrictlyAndPrintShortest) {
    EXPECT_EQ(number(9.0f), "9");
    EXPECT_EQ(number(13.5f), "13.5");
    EXPECT_EQ(number(-0.0f), "0");
    EXPECT_EQ(roundHundredths(3.1f / 0.621f), "4.99");
    // 0.125 is exact in binary, so this is a true tie between 0.12 and 0.13, and it goes to the
    // even digit.
    EXPECT_EQ(roundHundredths(0.125f), "0.12");
    EXPECT_EQ(roundHundredths(NAN), "0");        // never "n.an" or "i.nf" on a label
    EXPECT_EQ(roundHundredths(INFINITY), "0");
    // 1e39 is well formed but exceeds the largest float, about 3.4e38, so overflow counts as
    // failure too.
    for (const char* bad : {"", " 1", "1 ", "1.5x", "abc", "nan", "NaN", "inf", "-inf", "Infinity", "+-5", "++5", "+", "1e39"})
        EXPECT_FALSE(parseFloat(bad)) << bad;
    for (const char* bad : {"nan", "inf", "-Infinity", "1e309", "+-1"}) EXPECT_FALSE(parseDouble(bad)) << bad;
    EXPECT_FALSE(parseInt("+-5"));
    EXPECT_EQ(parseInt("+42"), 42);
    EXPECT_FALSE(parseInt("4.0"));
    EXPECT_EQ(parseBool(" TRUE "), true);
    EXPECT_FALSE(parseBool("1"));
}
