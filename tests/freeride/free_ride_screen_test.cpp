// The free ride's ranking, rank entries, clock, controls, exit and chat, in this process.
#include "free_ride_fixture.hpp"
#include "freeride/barrage_item.hpp"
#include "freeride/blocked_words.hpp"
#include "freeride/on_button_pressed.hpp"
#include "engine/util/text.hpp"
#include "support/http_test_server.hpp"

#include <chrono>
#include <cmath>
#include <thread>

using session::ConfigP;
using session::RaceConfig;
using test::FreeRideFixture;

namespace {
struct FreeRideScreen : FreeRideFixture {
    // Only the own entry and entries made here, with chosen distances, in this order.
    void onlyEntries(const std::vector<double>& distances, int own) {
        for (auto* e : entries()) m->world().destroy(&e->object());
        m->world().flush();
        for (std::size_t i = 0; i < distances.size(); ++i) {
            std::string id = int(i) == own ? RaceConfig::socketId : "e" + std::to_string(i);
            if (int(i) == own) init().InstantiationOfMyRankItem(id, "me", "", "0", "0");
            else addRemote(record(id, 0, 0));
            auto* e = entries().back();
            e->distance = distances[i];
            e->_speed = {0, 0, 0, 0};   // hold still for the test
        }
    }
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (auto* e : entries()) out.push_back(e->socketId);
        return out;
    }
};
}

TEST_F(FreeRideScreen, OneRankingStepNumbersFirstThenMovesEachEntryUpAtMostOnePlace) {
    open("6");
    roomAnswers("me");
    // The own entry fifth of thirteen.
    std::vector<double> d(13);
    for (int i = 0; i < 13; ++i) d[std::size_t(i)] = 100 - i;
    onlyEntries(d, 4);
    init().RankInfoUpdate();
    EXPECT_EQ(get("FreeMotionUICtrl", "racePlayerCount"), "5/13");
    EXPECT_EQ(get("FreeMotionInit", "selfRank"), "5");

    // e3 jumps from fourth to first: one place a step.
    onlyEntries({30, 20, 10, 40}, -1);
    init().RankInfoUpdate();
    EXPECT_EQ(order(), (std::vector<std::string>{"e0", "e1", "e3", "e2"}));
    init().RankInfoUpdate();
    EXPECT_EQ(order(), (std::vector<std::string>{"e0", "e3", "e1", "e2"}));
    init().RankInfoUpdate();
    EXPECT_EQ(order(), (std::vector<std::string>{"e3", "e0", "e1", "e2"}));
    EXPECT_EQ(entries()[0]->index->text, "2") << "numbers come from the order before the pass";
    // One that falls behind sinks past all it now trails in one step; equal ones swap every step.
    onlyEntries({1, 5, 4, 3}, -1);
    init().RankInfoUpdate();
    EXPECT_EQ(order(), (std::vector<std::string>{"e1", "e2", "e3", "e0"}));
    onlyEntries({2, 2}, -1);
    init().RankInfoUpdate();
    EXPECT_EQ(order(), (std::vector<std::string>{"e1", "e0"}));
    init().RankInfoUpdate();
    EXPECT_EQ(order(), (std::vector<std::string>{"e0", "e1"}));
    onlyEntries({2}, -1);
    init().RankInfoUpdate();
    EXPECT_EQ(get("FreeMotionUICtrl", "racePlayerCount"), "1/1");
}

TEST_F(FreeRideScreen, DistancesConvertBetweenTheSendersAndTheViewersUnits) {
    open("6");
    roomAnswers("me");
    struct Case { const char* sender; const char* viewer; const char* sent; const char* shown; };
    const Case cases[] = {{"0", "1", "10", "6.21"}, {"1", "0", "6.21", "10"}, {"0", "0", "5.3", "5.3"}, {"1", "1", "2.5", "2.5"}};
    int n = 0;
    for (const Case& c : cases) {
        std::string id = "r" + std::to_string(n++);
        addRemote(record(id, 1, 0, "0", c.sender));
        ConfigP::watchType = c.viewer;
        freeride::BroadMessage::Instance->changePlayerPanelInfo({{"socketId", id}, {"speed", "1"}, {"distance", c.sent}});
        EXPECT_EQ(init().entryOf(id)->userDistance->text, c.shown) << c.sender << " -> " << c.viewer;
    }
    // A pace rider's entry grows by itself; the label scales, the ranking compares the full value.
    ConfigP::watchType = "0";
    auto* pace = entries().front();
    ASSERT_TRUE(pace->isNpc);
    pace->distance = 4;
    pace->baseSpeed = 0;
    m->frames(1);
    EXPECT_DOUBLE_EQ(pace->distance, 4.00012);
    EXPECT_EQ(pace->userDistance->text, "4");
    ConfigP::loadSceneName = "boatRoom";
    m->frames(1);
    EXPECT_EQ(pace->userDistance->text, "2");
    ConfigP::loadSceneName = "bikeRoom";
}

TEST_F(FreeRideScreen, OwnClockMachineClockSamplesAndTheReadingsOfOneLine) {
    open("10");
    roomAnswers("me");
    m->seconds(58.5);   // ticks at 0.1 s, 1.1 s, ... 58.1 s
    EXPECT_EQ(get("FreeMotionUICtrl", "time") + " " + get("FreeMotionUICtrl", "secondTime"), "00:00 59");
    m->seconds(1);
    EXPECT_EQ(get("FreeMotionUICtrl", "time") + " " + get("FreeMotionUICtrl", "secondTime"), "00:01 00");
    m->seconds(41);
    EXPECT_EQ(ui().PaceList.size(), 10u);
    EXPECT_EQ(ui().RpmList.size(), 10u);
    m->call("AppToOrvo", "obtainBleData", "25.50,12,3.5,31,0,1,37,3700,14,9");
    EXPECT_EQ(get("FreeMotionUICtrl", "playerSpeed"), "25.5");
    EXPECT_EQ(get("FreeMotionUICtrl", "time") + " " + get("FreeMotionUICtrl", "secondTime"), "01:01 40");
    EXPECT_EQ(get("FreeMotionUICtrl", "kmhUnit") + get("FreeMotionUICtrl", "endKmhUnit"), "MphMph");
    EXPECT_EQ(get("FreeMotionUICtrl", "kmUnit") + get("FreeMotionUICtrl", "endKmUnit"), "MilesMiles");
    EXPECT_EQ(get("FreeMotionUICtrl", "countsPanel"), "true");   // strokes show in the boat
    EXPECT_EQ(get("FreeMotionUICtrl", "countsText"), "37");
    EXPECT_EQ(get("FreeMotionMovePlayer", "selfSpeed"), engine::fieldText(25.5f * 0.45f));
    // The machine's clock has taken over: the own clock stays stopped.
    m->seconds(3);
    EXPECT_EQ(get("FreeMotionUICtrl", "timeSpend"), "3700");
    // A reading that is not one changes nothing.
    m->call("AppToOrvo", "obtainBleData", "nan,12,3.5,31,0,1,37,3701,14,9");
    EXPECT_EQ(get("FreeMotionUICtrl", "timeSpend"), "3700");
    m->call("AppToOrvo", "obtainBleData", "0,12,3.5,31,0,1,37,3701,14,9");
    EXPECT_EQ(get("FreeMotionMovePlayer", "selfSpeed"), "0");
}

TEST_F(FreeRideScreen, ViewTableHoldToTurnTapAndChatSwitch) {
    open("6");
    roomAnswers("me");
    engine::Object* cam = init().Mycharacter->findChild("Camera");
    ui().changeAngle();
    EXPECT_EQ(cam->localPosition(), (engine::Vec3{0, 1.46f, -1}));
    EXPECT_NEAR(std::abs(engine::toEuler(cam->localRotation()).y), 180, 1e-3);
    ui().changeAngle();
    EXPECT_EQ(cam->localPosition(), (engine::Vec3{-0.05f, 2.18f, 4.77f}));
    EXPECT_EQ(ui().cameraType, "0");

    // Holding the turn button 2 s at 30 frames a second turns the view by about 300 degrees.
    auto* hold = m->world().findByName("turnBtn")->get<freeride::OnButtonPressed>();
    // The turn is about the world's vertical axis and the rider stands upright, so it shows as
    // a turn of the camera's own yaw.
    const float before = engine::toEuler(cam->localRotation()).y;
    hold->onPointer(engine::PointerKind::Press);
    for (int i = 0; i < 60; ++i) m->rt.frame(m->rt.world().clock().toTicks(1.0 / 30));
    hold->onPointer(engine::PointerKind::Release);
    float deg = engine::toEuler(cam->localRotation()).y - before;
    while (deg < 0) deg += 360;
    EXPECT_NEAR(deg, 300, 6);

    // A tap hides the ranking and the connection and view buttons; the next shows them again.
    ui().tapScreen();
    EXPECT_EQ(get("FreeMotionUICtrl", "rankPanel") + get("FreeMotionUICtrl", "bleStateBtn") + get("FreeMotionUICtrl", "changeAngleBtn"),
              "falsefalsefalse");
    ui().tapScreen();
    EXPECT_EQ(get("FreeMotionUICtrl", "rankPanel"), "true");

    ui().tagDmBtn();
    EXPECT_EQ(get("FreeMotionUICtrl", "dmIsClosed"), "true");
    EXPECT_EQ(get("FreeMotionUICtrl", "dmCloseSprite"), "true");
}

TEST_F(FreeRideScreen, ChatFilterOwnLinesAndBarrageMotion) {
    open("6");
    roomAnswers("me");
    auto& chat = *freeride::BarrageInputCtrl::Instance;
    struct Case { const char* text; bool sent; };
    const Case cases[] = {
        {"", false},                   // empty
        {"what a 混蛋 day", false},      // inside a sentence
        {"superfucked", false},        // inside a longer word
        {"FUCK", true},                // another letter case passes
        {"Sb", true},
        {"SB", false},                 // except the entry the list holds in both cases
        {"sb", false},
        {"hello there", true},
    };
    int shown = 0;
    for (const Case& c : cases) {
        ASSERT_FALSE(m->rt.type("ChatInput", c.text));
        chat.OnSumbit();
        EXPECT_EQ(chat.inputField->text, c.sent ? "" : c.text);   // a refused line stays in the input
        shown += c.sent;
    }
    m->frames(1);
    EXPECT_EQ(chat.sent, shown);
    const std::string onScreen = chat.shown();
    EXPECT_EQ(std::count(onScreen.begin(), onScreen.end(), '|'), shown - 1) << onScreen;
    EXPECT_NE(chat.shown().find("hello there"), std::string::npos);
    EXPECT_EQ(freeride::blockedWords().size(), 28u);

    // A closed chat sends nothing and keeps the text.
    ui().tagDmBtn();
    ASSERT_FALSE(m->rt.type("ChatInput", "quiet"));
    chat.OnSumbit();
    EXPECT_EQ(chat.inputField->text, "quiet");

    // Sizes from the number of characters; start beyond the right edge; gone past -750.
    auto& itemTemplate = const_cast<engine::Object&>(*chat.item);
    itemTemplate.get<freeride::BarrageItem>()->screenWidth = 1080;
    chat.CreateItem("0123456789");
    m->frames(1);
    engine::Object* item = chat.parent->child(chat.parent->childCount() - 1);
    auto* b = item->get<freeride::BarrageItem>();
    EXPECT_EQ(b->fontLength, 10);
    EXPECT_EQ(b->currentText->width, 250);
    EXPECT_EQ(b->currentText->height, 60);
    EXPECT_EQ(item->get<engine::Panel>()->width, 500);
    EXPECT_EQ(item->get<engine::Panel>()->height, 80);
    EXPECT_NEAR(item->localPosition().x, 550 - b->speed / 60, 0.01);
    // Its height: a lane of the band the lines keep to, 190 over the bottom of the 1080-high
    // screen to 470 under its top, measured from the middle.
    EXPECT_GE(item->localPosition().y - 40, -540 + 190);
    EXPECT_LE(item->localPosition().y + 40, 540 - 470);
    EXPECT_EQ(item->localPosition().z, 1);
    const engine::ObjectId id = item->id();
    m->seconds((550.0 + 750.0) / double(b->speed) - 0.1);
    EXPECT_NE(m->world().byId(id), nullptr);
    m->seconds(0.2);
    EXPECT_EQ(m->world().byId(id), nullptr);
    EXPECT_EQ(freeride::utf16Length("骑行😀"), 4u);
}

TEST_F(FreeRideScreen, TheExitUploadsFromHalfAUnitWithTheScenesDeviceTypeAndOnlyOnce) {
    test_support::HttpTestServer web;
    web.route("/velto/api/saveUserSportData", 200, "{\"ok\":true}");
    struct Case { const char* code; const char* distance; const char* unit; const char* title; const char* mileage; const char* device; };
    const Case cases[] = {
        {"6", "0.49", "0", "不足500M，不保存当前记录", nullptr, nullptr},
        {"6", "0.5", "0", "是否退出当前训练", "0.5", "1"},
        {"15", "5", "1", "是否退出当前训练", "8.05", "1"},
        {"10", "2.25", "0", "是否退出当前训练", "2.25", "2"},
    };
    std::size_t uploads = 0;
    for (const Case& c : cases) {
        open(c.code, settings(web.url("/velto/api")));
        roomAnswers("me");
        m->seconds(30);
        m->call("AppToOrvo", "obtainBleData", std::string("20,7,") + c.distance + ",60,0," + c.unit + ",0,0,0,0");
        m->call("FreeMotionUICtrl", "showExitGame");
        EXPECT_EQ(get("FreeMotionUICtrl", "toastTitle"), c.title);
        m->call("FreeMotionUICtrl", "exitRace");
        m->call("FreeMotionUICtrl", "showEndRecord");   // a second confirmation
        EXPECT_EQ(get("FreeMotionUICtrl", "endRecordPanel"), "true");
        EXPECT_EQ(get("FreeMotionUICtrl", "UiPanel"), "false");
        EXPECT_EQ(get("FreeMotionUICtrl", "gameIsOver"), "true");
        EXPECT_EQ(get("FreeMotionUICtrl", "recordDistance"), c.distance);
        if (c.mileage) ++uploads;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.mileage ? 10 : 1);
        while (web.requests("/velto/api/saveUserSportData").size() < uploads + (c.mileage ? 0 : 1) &&
               std::chrono::steady_clock::now() < deadline) {
            m->frames(1);   // the outbox stores the record, then sends it from its frames
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        auto got = web.requests("/velto/api/saveUserSportData");
        ASSERT_EQ(got.size(), uploads) << c.code << " " << c.distance << "\n" << engine::text::join(logs, std::string_view("\n"));
        if (!c.mileage) continue;
        const std::string& body = got.back().body;
        EXPECT_NE(body.find(std::string("sumMileage=") + c.mileage + "&"), std::string::npos) << body;
        EXPECT_NE(body.find(std::string("deviceType=") + c.device + "&"), std::string::npos) << body;
        EXPECT_NE(body.find("sumDuration=30&"), std::string::npos) << body;
    }
    // The average speed: distance over the hours shown.
    EXPECT_EQ(get("FreeMotionUICtrl", "recordSpeed"), "270");
}
