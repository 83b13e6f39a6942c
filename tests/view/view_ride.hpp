#pragma once
// A module made through the C ABI in this process, as an embedding app makes it, opened on a
// track race that has begun, with what it told the host recorded. Its web and room addresses
// lead nowhere (a port no one listens on), so nothing reaches a real service.
#include "ride/ride_module.h"
#include "support/egl_context.hpp"
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test {

// Names the cases of a test run in both APIs: ".../Gl" and ".../Gles".
inline std::string apiName(const ::testing::TestParamInfo<Api>& i) { return i.param == Api::Gl ? "Gl" : "Gles"; }

struct ViewRide {
    ride_module* m = nullptr;
    std::vector<std::string> sent;

    explicit ViewRide(unsigned long long seed = 7) {
        static int runs = 0;
        const std::string dir = scratchDir("view-ride" + std::to_string(++runs)).string();
        ride_settings s;
        ride_settings_init(&s);
        s.data_dir = dir.c_str();
        s.web_base_url = "http://127.0.0.1:9/velto/api";
        s.room_server_url = "ws://127.0.0.1:9";
        s.seed = seed;
        m = ride_create(&s);
        if (!m) {
            ADD_FAILURE() << "ride_create: " << ride_create_error();
            return;
        }
        ride_set_host_callback(m, [](const char* t, void* self) { static_cast<ViewRide*>(self)->sent.emplace_back(t); }, this);
    }
    ~ViewRide() {
        if (m) ride_destroy(m);
    }
    ViewRide(const ViewRide&) = delete;
    ViewRide& operator=(const ViewRide&) = delete;

    bool told(const std::string& text) const { return std::find(sent.begin(), sent.end(), text) != sent.end(); }

    // The host's side of opening a track race: the user, the scene code, the machine's link and
    // a first reading; true once the race has begun.
    bool openRace(const char* code = "1") {
        if (!m) return false;
        ride_call(m, "AppToOrvo", "obtainUserInfo", "777,Ann,http://127.0.0.1:9/a.jpg");
        ride_call(m, "AppToOrvo", "obtainSceneType", code);
        for (int i = 0; i < 200 && !told("gameBegin"); ++i) {
            ride_step(m, 0.1);
            if (told("tellMeBleState") && !bleAnswered_) {
                bleAnswered_ = true;
                ride_call(m, "AppToOrvo", "obtainBleState", "True");
            }
        }
        if (!told("gameBegin")) return false;
        ride_call(m, "AppToOrvo", "obtainBleData", "20,5,0.3,70,120,0,0,0,14,20");
        return true;
    }

    // A frame into `fb`, read back.
    Picture draw(const Framebuffer& fb, int flipY = 0) {
        const int rc = ride_renderer_draw(m, fb.name(), fb.width(), fb.height(), flipY);
        EXPECT_EQ(rc, RIDE_OK) << ride_last_error(m);
        return fb.read();
    }

private:
    bool bleAnswered_ = false;
};

} // namespace test
