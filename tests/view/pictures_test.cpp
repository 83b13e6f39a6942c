// The pictures a host gets: the same moment of a race drawn alike in desktop GL and GLES, and a
// flipped frame the unflipped one upside down.
#include "engine/world/world.hpp"
#include "host/embedded_module.hpp"
#include "race/main_canvas.hpp"
#include "support/module_run.hpp"
#include "view/view_ride.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using test::Api;

// tools/picture-diff's measure with its channel tolerance: at most this many pixels may differ by
// more than 16. The smallest word on the race screen (the "Time" title) is about 190 such pixels
// at 1280 x 720; the test shows that its absence exceeds the bound.
constexpr int kChannelTolerance = 16;
constexpr long kMostDiffering = 40;

} // namespace

TEST(ViewPictures, GlAndGlesDrawTheSameMomentOfARaceAlike) {
    test::ModuleRun run;
    run.call("AppToOrvo", "obtainUserInfo", "777,Ann,http://127.0.0.1:9/a.jpg");
    run.call("AppToOrvo", "obtainSceneType", "1");
    for (int i = 0; i < 900 && std::find(run.sent.begin(), run.sent.end(), "gameBegin") == run.sent.end(); ++i) run.frames(1);
    ASSERT_NE(race::MainCanvas::Instance, nullptr);
    run.call("AppToOrvo", "obtainBleData", "24,5,0.3,70,120,0,0,0,14,20");
    run.seconds(5);
    ride_module* view = host::embedRuntime(run.rt);
    ASSERT_NE(view, nullptr);

    auto picture = [&](test::EglContext& ctx) {
        const ride_renderer_settings rs = ctx.rendererSettings();
        EXPECT_EQ(ride_renderer_create(view, &rs), RIDE_OK) << nameOf(ctx.api()) << ": " << ride_last_error(view);
        test::Framebuffer fb(ctx.gl(), 1280, 720);
        EXPECT_EQ(ride_renderer_draw(view, fb.name(), fb.width(), fb.height(), 0), RIDE_OK) << ride_last_error(view);
        EXPECT_EQ(ride_renderer_release(view), RIDE_OK);
        return fb.read();
    };
    test::Picture gl, gles, gapped;
    {
        test::EglContext ctx(Api::Gl);
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        gl = picture(ctx);
    }
    {
        test::EglContext ctx(Api::Gles);
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        gles = picture(ctx);
        // The same moment with one small word gone, to show what the bound lets through.
        engine::Object* title = run.world().findByName("timeTitle");
        ASSERT_NE(title, nullptr);
        title->setActive(false);
        run.world().flush();
        gapped = picture(ctx);
        title->setActive(true);
    }
    ride_destroy(view);

    const test::PictureDiff d = test::compare(gl, gles, kChannelTolerance);
    EXPECT_LE(d.differing, kMostDiffering) << d.describe(gl, kChannelTolerance);
    const test::PictureDiff missing = test::compare(gl, gapped, kChannelTolerance);
    EXPECT_GT(missing.differing, kMostDiffering) << "a missing word passes: " << missing.describe(gl, kChannelTolerance);
}

namespace {

class ViewFlipY : public ::testing::TestWithParam<Api> {};

} // namespace

// Drawn upright into a picture of the renderer's own and copied upside down: the copy goes
// through another texture format than the host's framebuffer, and software GL rounds some
// blended pixels by a few levels differently there, never more than this.
TEST_P(ViewFlipY, AFlippedFrameIsTheUnflippedOneUpsideDown) {
    constexpr int kRounding = 6;
    test::EglContext ctx(GetParam());
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    test::ViewRide ride;
    ASSERT_TRUE(ride.openRace());
    ride_step(ride.m, 2);
    test::Framebuffer fb(ctx.gl(), 640, 360);
    // A new renderer's first frame draws the screen's widgets; a second one of the same moment
    // lays the picture it keeps of them over the world.
    struct Case { const char* what; int frames; };
    for (const Case c : {Case{"a first frame", 1}, Case{"a frame over the widgets' picture", 2}}) {
        SCOPED_TRACE(c.what);
        test::Picture frame[2];
        for (int flip : {0, 1}) {
            const ride_renderer_settings rs = ctx.rendererSettings();
            ASSERT_EQ(ride_renderer_create(ride.m, &rs), RIDE_OK) << ride_last_error(ride.m);
            for (int i = 0; i < c.frames; ++i) {
                fb.clear(1, 0, 1, 1);
                frame[flip] = ride.draw(fb, flip);
            }
            ASSERT_EQ(ride_renderer_release(ride.m), RIDE_OK);
        }
        const test::PictureDiff d = test::compare(frame[0].flipped(), frame[1], kRounding);
        EXPECT_EQ(d.differing, 0) << d.describe(frame[1], kRounding);
        // Not a picture that reads the same either way up.
        EXPECT_GT(test::compare(frame[0], frame[1], kRounding).differing, 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Apis, ViewFlipY, ::testing::Values(Api::Gl, Api::Gles), test::apiName);
