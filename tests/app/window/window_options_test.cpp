/*
 * Runs parseWindowSize over accepted and refused texts; a width alone is accepted too, "1280"
 * giving 1280 by 720.
 */
#include "app/window_options.hpp"

#include <gtest/gtest.h>

TEST(WindowOptions, WindowSizesParseOrAreRefused) {
    struct Case { const char* text; int w, h; };   // w 0: refused
    const Case cases[] = {
        {"2340x1080", 2340, 1080}, {"1024X768", 1024, 768}, {"1280", 1280, 720},
        {"", 0, 0}, {"x", 0, 0}, {"1280x", 0, 0}, {"x720", 0, 0}, {"-1280x720", 0, 0}, {"1280x720x3", 0, 0},
        {"99999x720", 0, 0}, {"1280x99999999999999999999", 0, 0}, {"8x8", 0, 0}, {"20", 0, 0}, {"12 80x720", 0, 0},
        {"nanx720", 0, 0}, {"1e3x720", 0, 0},
    };
    for (const Case& c : cases) {
        auto s = app::parseWindowSize(c.text);
        if (c.w == 0) {
            EXPECT_FALSE(s) << c.text;
            continue;
        }
        // Ends the test on an empty result, because the next two checks dereference it.
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->width, c.w) << c.text;
        EXPECT_EQ(s->height, c.h) << c.text;
    }
}
