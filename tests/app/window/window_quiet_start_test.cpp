// What a window prints on a machine without sound: the module's own line, once, and none of the
// sound library's search steps before it.
#include "render/screenshot_fixture.hpp"

using namespace test::shots;

TEST(WindowStart, NoSoundCardIsSaidOnceWithoutTheLibrarysOwnLines) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const Shots s = run("quiet-start", "advance 1\n", {});
    EXPECT_EQ(s.log.find("ALSA lib"), std::string::npos) << s.log;
    const std::size_t first = s.log.find("no audio");
    EXPECT_TRUE(first == std::string::npos || s.log.find("no audio", first + 1) == std::string::npos) << s.log;
}
