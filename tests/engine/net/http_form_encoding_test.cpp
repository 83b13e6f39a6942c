/*
 * Pins down the text that formEscape gives for one string and formEncode for an ordered list of
 * name and value pairs. A table drives the first, and the second shows names and values escaped
 * alike before they are joined.
 */
#include "engine/net/form_encoding.hpp"

#include <gtest/gtest.h>

using engine::net::formEncode;
using engine::net::formEscape;

struct EscapeCase {
    const char* in;
    const char* out;
};

class FormEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(FormEscape, EncodesLikeWebFrameworksDecode) {
    EXPECT_EQ(formEscape(GetParam().in), GetParam().out);
}

// Letters, digits and - . _ ~ pass through, a space becomes +, and the other bytes here become %
// and two uppercase hex digits. 上传 is six bytes in UTF-8, so it gives six escapes.
INSTANTIATE_TEST_SUITE_P(Cases, FormEscape, testing::Values(
    EscapeCase{"", ""},
    EscapeCase{"AZaz09-._~", "AZaz09-._~"},
    EscapeCase{"a b", "a+b"},
    EscapeCase{"2024-05-01 08:03:09", "2024-05-01+08%3A03%3A09"},
    EscapeCase{"1.5,2,3", "1.5%2C2%2C3"},
    EscapeCase{"a+b&c=d%", "a%2Bb%26c%3Dd%25"},
    EscapeCase{"*'()!/?#[]@", "%2A%27%28%29%21%2F%3F%23%5B%5D%40"},
    EscapeCase{"\n\t", "%0A%09"},
    EscapeCase{"上传", "%E4%B8%8A%E4%BC%A0"},
    EscapeCase{"\xff", "%FF"}));

TEST(FormEncode, JoinsFieldsInTheirOrderAndKeepsRepeatsAndEmptyValues) {
    EXPECT_EQ(formEncode({}), "");
    EXPECT_EQ(formEncode({{"b", "2"}, {"a", "1"}, {"b", ""}, {"paceList", ""}}), "b=2&a=1&b=&paceList=");
    EXPECT_EQ(formEncode({{"na me", "v&l"}}), "na+me=v%26l");
}
