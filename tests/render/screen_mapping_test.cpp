#include "render/screen_mapping.hpp"

#include <gtest/gtest.h>

using render::ScreenMapping;

// The reference screen is 1080 high on any landscape window down to 4:3, as wide as the window's
// shape; narrower windows keep 1440 across. Corners map to corners: there are no bars.
TEST(ScreenMapping, EveryWindowShowsAWholeReferenceScreenWithoutBars) {
    struct Case { int w, h; float refW, refH; };
    const Case cases[] = {
        {1920, 1080, 1920, 1080}, {1280, 720, 1920, 1080},    // 16:9
        {2340, 1080, 2340, 1080},                             // a phone, 19.5:9
        {1024, 768, 1440, 1080}, {2048, 1536, 1440, 1080},    // a tablet, 4:3
        {1000, 1000, 1440, 1440}, {720, 1280, 1440, 2560},    // square, portrait: 1440 across
        {3840, 1080, 3840, 1080},                             // 32:9
        {0, 0, 1440, 1440},                                   // a minimised window stays finite
    };
    for (const Case& c : cases) {
        ScreenMapping m{c.w, c.h};
        const auto s = m.screen();
        EXPECT_NEAR(s.width, c.refW, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(s.height, c.refH, 0.01f) << c.w << "x" << c.h;
        if (c.w == 0) continue;
        float rx, ry;
        m.toReference(0, float(c.h), rx, ry);   // bottom-left corner
        EXPECT_NEAR(rx, 0, 0.01f);
        EXPECT_NEAR(ry, 0, 0.01f);
        m.toReference(float(c.w), 0, rx, ry);   // top-right corner
        EXPECT_NEAR(rx, s.width, 0.05f) << c.w << "x" << c.h;
        EXPECT_NEAR(ry, s.height, 0.05f) << c.w << "x" << c.h;
        float wx, wy;
        m.toWindow(rx, ry, wx, wy);
        EXPECT_NEAR(wx, float(c.w), 0.05f);
        EXPECT_NEAR(wy, 0, 0.05f);
    }
}
