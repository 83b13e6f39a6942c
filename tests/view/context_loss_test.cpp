// A host's context lost mid-ride (a phone app sent to the background) and a renderer made again
// in a new one: the same moment comes out as the same picture, and the ride goes on drawing.
#include "view/view_ride.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using test::Api;

class ViewContextLoss : public ::testing::TestWithParam<Api> {};

// The sky above the middle and the road below it: a picture of the race, not a flat colour.
void expectRace(const test::Picture& p, const char* what) {
    const std::uint8_t* sky = p.at(p.width / 2, p.height * 2 / 5);
    const std::uint8_t* road = p.at(p.width / 2, p.height * 9 / 10);
    EXPECT_GT(int(sky[2]), int(sky[0]) + 40) << what << ": no sky";
    EXPECT_LT(std::abs(int(road[0]) - int(road[2])), 30) << what << ": no road";
}

} // namespace

// Identical, not merely close: the frame after a step and a new renderer's first frame both draw
// the screen directly (later frames of one moment lay a picture of it over the world, a rounding
// apart), and everything else drawn, the riders' poses too, is the module's state.
TEST_P(ViewContextLoss, TheSameMomentDrawsTheSamePictureInTheNewContextAndTheRideGoesOn) {
    struct Case {
        const char* what;
        // Lets go of the renderer in its context, which may be lost on the way.
        std::function<int(ride_module*, std::unique_ptr<test::EglContext>&)> loseRenderer;
    };
    const Case cases[] = {
        {"abandoned, then the context destroyed",
         [](ride_module* m, std::unique_ptr<test::EglContext>& ctx) {
             const int rc = ride_renderer_abandon(m);
             ctx.reset();
             return rc;
         }},
        {"the context destroyed, then abandoned",
         [](ride_module* m, std::unique_ptr<test::EglContext>& ctx) {
             ctx.reset();
             return ride_renderer_abandon(m);
         }},
        {"no context current any more, then abandoned",
         [](ride_module* m, std::unique_ptr<test::EglContext>&) {
             test::EglContext::dropCurrent();
             return ride_renderer_abandon(m);
         }},
        {"released, the context kept", [](ride_module* m, std::unique_ptr<test::EglContext>&) { return ride_renderer_release(m); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ctx = std::make_unique<test::EglContext>(GetParam());
        ASSERT_TRUE(ctx->ok()) << ctx->error();
        test::ViewRide ride;
        ASSERT_TRUE(ride.openRace());
        ride_renderer_settings rs = ctx->rendererSettings();
        ASSERT_EQ(ride_renderer_create(ride.m, &rs), RIDE_OK) << ride_last_error(ride.m);
        // A few seconds of riding, drawn now and then, so the first renderer has its caches.
        test::Picture before;
        {
            test::Framebuffer fb(ctx->gl(), 480, 270);
            for (int i = 0; i < 6; ++i) {
                ride_step(ride.m, 0.5);
                before = ride.draw(fb);
            }
            ride.draw(fb);   // one more of the same moment, over the widgets' picture
        }
        expectRace(before, "before");
        ASSERT_EQ(c.loseRenderer(ride.m, ctx), RIDE_OK) << ride_last_error(ride.m);

        if (!ctx) ctx = std::make_unique<test::EglContext>(GetParam());
        ASSERT_TRUE(ctx->makeCurrent());
        rs = ctx->rendererSettings();
        ASSERT_EQ(ride_renderer_create(ride.m, &rs), RIDE_OK) << ride_last_error(ride.m);
        test::Framebuffer fb(ctx->gl(), 480, 270);
        const test::Picture again = ride.draw(fb);
        const test::PictureDiff d = test::compare(before, again, 0);
        EXPECT_EQ(d.differing, 0) << d.describe(again, 0);

        // Riding on: the world moves on in the new context, drawn as a race.
        ride_step(ride.m, 2);
        const test::Picture later = ride.draw(fb);
        expectRace(later, "two seconds later");
        EXPECT_GT(test::compare(again, later, 16).differing, 1000) << "the picture did not move on";
        EXPECT_EQ(ride_renderer_release(ride.m), RIDE_OK) << ride_last_error(ride.m);
    }
}

INSTANTIATE_TEST_SUITE_P(Apis, ViewContextLoss, ::testing::Values(Api::Gl, Api::Gles), test::apiName);
