// Chat typed the way a phone's keyboard gives it: a tap on the chat field takes the keyboard (the
// host is told where the field is), committed text and Enter send the line through the real room
// server, and another rider, a real `ride` process in the same room, shows it.
#include "freeride/barrage_input_ctrl.hpp"
#include "freeride/free_motion_init.hpp"
#include "support/backend.hpp"
#include "support/ride_session.hpp"
#include "view/embedded_race.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct TextInputReport { int active, x, y, w, h; };

} // namespace

TEST(ViewChat, ALineTypedThroughTheViewReachesAnotherRiderInTheRoom) {
    test::Backend backend("view-chat");
    // Bo rides the bike room first, in a process of his own on the wall clock.
    test::RideSession bo("--headless --print-log --seed 11 --data-dir " + test::scratchDir("view-chat-bo").string() + backend.flags());
    bo.send("call AppToOrvo obtainUserInfo 502,Bo,http://127.0.0.1:" + std::to_string(backend.port()) +
            "/avatars/3.jpg\ncall AppToOrvo obtainSceneType 6\ncall AppToOrvo obtainBleData 20,5,0.2,60,0,0,0,0,0,0");
    auto boBegan = [&] {
        return std::any_of(bo.lines().begin(), bo.lines().end(), [](const std::string& l) { return l.ends_with(" host gameBegin"); });
    };
    for (int i = 0; i < 300 && !boBegan(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bo.get("RaceConfig socketId");
    }
    ASSERT_TRUE(boBegan()) << "Bo's ride did not begin";
    const std::string boId = bo.get("RaceConfig socketId");

    host::Settings s = test::ModuleRun::defaults();
    s.deployment.webBaseUrl = backend.web();
    s.deployment.roomServerUrl = backend.room();
    test::EmbeddedRace ann(1280, 720, s);
    std::string annLog;
    ann.world().log().addReceiver([&](std::string_view t, engine::LogLevel, std::string_view) { (annLog += "\n  ") += t; });
    ann.open("6", 20);
    // In the same room as Bo: she lists him.
    ASSERT_TRUE(ann.until([&] {
        const auto& ids = freeride::FreeMotionInit::Instance->PlayerSocketId;
        return std::find(ids.begin(), ids.end(), boId) != ids.end();
    }, 15)) << "Ann does not see Bo (" << boId << ") in her room";
    std::vector<TextInputReport> reports;
    ride_set_text_input_callback(ann.view, [](int active, int x, int y, int w, int h, void* u) {
        static_cast<std::vector<TextInputReport>*>(u)->push_back({active, x, y, w, h});
    }, &reports);

    // The tap takes the keyboard, and the host learns the field's place in view pixels.
    ann.tap("ChatInput");
    ASSERT_EQ(reports.size(), 1u);
    const TextInputReport r = reports[0];
    EXPECT_EQ(r.active, 1);
    const auto box = ann.boxOf("ChatInput");
    EXPECT_NEAR(r.x, box[0], 1);
    EXPECT_NEAR(r.y, box[1], 1);
    EXPECT_NEAR(r.x + r.w, box[2], 1);
    EXPECT_NEAR(r.y + r.h, box[3], 1);
    EXPECT_GT(r.w, 100);
    EXPECT_GT(r.h, 10);
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.y + r.h, 720);

    // Committed text, in two pieces as an input method may give it, and Enter.
    ASSERT_EQ(ride_text(ann.view, "hello "), RIDE_OK) << ride_last_error(ann.view);
    ASSERT_EQ(ride_text(ann.view, "你好"), RIDE_OK) << ride_last_error(ann.view);
    auto& chat = *freeride::BarrageInputCtrl::Instance;
    EXPECT_EQ(chat.inputField->text, "hello 你好");
    ann.key(RIDE_KEY_ENTER);
    EXPECT_EQ(chat.sent, 1);
    EXPECT_EQ(chat.inputField->text, "");
    // The field keeps the keyboard after a line is sent, for the next one.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(ride_text(ann.view, "x"), RIDE_OK);

    // Bo's screen shows it, with Ann's name.
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (shown.find("Ann : hello 你好") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        ann.until([] { return false; }, 0.2);   // Ann's module goes on meanwhile
        shown = bo.get("BarrageInputCtrl shown");
    }
    EXPECT_NE(shown.find("Ann : hello 你好"), std::string::npos) << shown << "\nAnn's log:" << annLog << "\nBo's lines:" << [&] {
        std::string l;
        for (const std::string& line : bo.lines()) l += "\n  " + line;
        return l;
    }();

    // A tap on the world gives the keyboard back; typing then has nowhere to go.
    const test::EmbeddedRace::Pixel world{640, 300};
    ASSERT_EQ(ann.pointer(RIDE_POINTER_DOWN, world), RIDE_OK);
    ASSERT_EQ(ann.pointer(RIDE_POINTER_UP, world), RIDE_OK);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].active, 0);
    EXPECT_EQ(ride_text(ann.view, "more"), RIDE_ERROR_ORDER);
    bo.send("quit");
    EXPECT_EQ(bo.finish(), 0);
}
