#pragma once
// A track race in this process, seen through the C ABI as a host sees it (host::embedRuntime over
// a test::ModuleRun, so the test can also read the module's state): a GL context, the renderer in
// it and the host's framebuffer, whose size is the view's (the host never sets one). Frames are
// the test's: ModuleRun's, or ride_step on the handle.
#include "engine/ui/widgets.hpp"
#include "host/embedded_module.hpp"
#include "race/main_canvas.hpp"
#include "render/screen_mapping.hpp"
#include "support/egl_context.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace test {

struct EmbeddedRace {
    EglContext ctx{Api::Gl};
    std::unique_ptr<ModuleRun> run;
    ride_module* view = nullptr;
    Framebuffer fb;

    explicit EmbeddedRace(int width = 1000, int height = 760, host::Settings s = ModuleRun::defaults())
        : fb(ctx.gl(), width, height) {
        run = std::make_unique<ModuleRun>(std::move(s));
    }
    ~EmbeddedRace() {
        if (view) ride_destroy(view);
    }
    EmbeddedRace(const EmbeddedRace&) = delete;
    EmbeddedRace& operator=(const EmbeddedRace&) = delete;

    engine::World& world() { return run->world(); }
    bool told(const std::string& t) const { return std::find(run->sent.begin(), run->sent.end(), t) != run->sent.end(); }

    // Frames until `done`; with `wallSeconds`, each frame also waits a little, for work on the
    // network's threads, and gives up after that long.
    bool until(const std::function<bool()>& done, double wallSeconds = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        for (int i = 0; !done(); ++i) {
            if (wallSeconds > 0 ? std::chrono::steady_clock::now() > end : i > 1200) return false;
            run->frames(1);
            if (wallSeconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The ride of a scene code begun, a reading in (with a resistance level, which shows the
    // resistance panel), the handle made and a first frame drawn. `wallSeconds` for a ride that
    // waits for a real room server.
    void open(const char* code = "1", double wallSeconds = 0) {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        run->call("AppToOrvo", "obtainUserInfo", "777,Ann,http://127.0.0.1:9/a.jpg");
        run->call("AppToOrvo", "obtainSceneType", code);
        ASSERT_TRUE(until([this] { return told("gameBegin"); }, wallSeconds)) << "the ride did not begin";
        run->call("AppToOrvo", "obtainBleData", "20,5,0.3,70,120,0,0,0,14,20");
        run->seconds(1);
        view = host::embedRuntime(run->rt);
        ASSERT_NE(view, nullptr);
        const ride_renderer_settings rs = ctx.rendererSettings();
        ASSERT_EQ(ride_renderer_create(view, &rs), RIDE_OK) << ride_last_error(view);
        draw();
    }

    Picture draw() {
        EXPECT_EQ(ride_renderer_draw(view, fb.name(), fb.width(), fb.height(), 0), RIDE_OK) << ride_last_error(view);
        return fb.read();
    }

    // The middle of an object as laid out on the view now, in view pixels from the top left.
    struct Pixel { float x = -1, y = -1; };
    Pixel pixelOf(const std::string& path) {
        engine::Object* o = world().find(path);
        if (!o) o = world().findByName(path);
        EXPECT_NE(o, nullptr) << path;
        if (!o) return {};
        const engine::Rect r = engine::layoutRect(*o);
        Pixel p;
        render::ScreenMapping{fb.width(), fb.height()}.toWindow(r.x + r.w / 2, r.y + r.h / 2, p.x, p.y);
        return p;
    }
    // The object's rectangle in view pixels: left, top, right, bottom.
    std::array<int, 4> boxOf(const std::string& path) {
        engine::Object* o = world().find(path);
        if (!o) o = world().findByName(path);
        if (!o) {
            ADD_FAILURE() << "no " << path;
            return {};
        }
        const engine::Rect r = engine::layoutRect(*o);
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const render::ScreenMapping m{fb.width(), fb.height()};
        m.toWindow(r.x, r.y + r.h, x0, y0);
        m.toWindow(r.x + r.w, r.y, x1, y1);
        return {int(x0), int(y0), int(x1), int(y1)};
    }

    int pointer(int phase, Pixel p, long long id = 0) { return ride_pointer(view, id, phase, p.x, p.y); }
    void tap(const std::string& path) {
        const Pixel p = pixelOf(path);
        EXPECT_EQ(pointer(RIDE_POINTER_DOWN, p), RIDE_OK) << ride_last_error(view);
        EXPECT_EQ(pointer(RIDE_POINTER_UP, p), RIDE_OK) << ride_last_error(view);
    }
    void key(int k) {
        EXPECT_EQ(ride_key(view, k, 1, 0), RIDE_OK) << ride_last_error(view);
        EXPECT_EQ(ride_key(view, k, 0, 0), RIDE_OK) << ride_last_error(view);
    }
};

} // namespace test
