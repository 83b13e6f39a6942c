#include "render/screen_mapping.hpp"

#include <gtest/gtest.h>

using render::ScreenMapping;

namespace {
struct Case { int w, h; float wx, wy; float rx, ry; };
}

TEST(ScreenMapping, WindowPixelsMapToTheReferenceScreenWithLetterboxing) {
    const Case cases[] = {
        {1920, 1080, 0, 1080, 0, 0},           // bottom-left corner
        {1920, 1080, 1920, 0, 1920, 1080},     // top-right corner
        {1280, 720, 640, 360, 960, 540},       // centre at two thirds scale
        {1280, 720, 0, 0, 0, 1080},
        {1000, 1000, 500, 218.75f, 960, 1080}, // tall window: bars above and below
        {1000, 1000, 500, 781.25f, 960, 0},
        {2000, 900, 200, 900, 0, 0},           // wide window: bars left and right
        {2000, 900, 1800, 0, 1920, 1080},
    };
    for (const Case& c : cases) {
        ScreenMapping m{c.w, c.h};
        float rx, ry;
        m.toReference(c.wx, c.wy, rx, ry);
        EXPECT_NEAR(rx, c.rx, 0.01f) << c.w << "x" << c.h << " at " << c.wx << "," << c.wy;
        EXPECT_NEAR(ry, c.ry, 0.01f) << c.w << "x" << c.h << " at " << c.wx << "," << c.wy;
        float bx, by;
        m.toWindow(rx, ry, bx, by);
        EXPECT_NEAR(bx, c.wx, 0.01f);
        EXPECT_NEAR(by, c.wy, 0.01f);
    }
}

TEST(ScreenMapping, PointsOnTheBarsFallOutsideTheReferenceScreen) {
    ScreenMapping m{1000, 1000};
    float rx, ry;
    m.toReference(500, 100, rx, ry);
    EXPECT_GT(ry, 1080);
    EXPECT_FALSE(m.insideReference(rx, ry));
    m.toReference(500, 500, rx, ry);
    EXPECT_TRUE(m.insideReference(rx, ry));
}
