#include "scenes/free_ride_screen.hpp"

#include "freeride/barrage_input_ctrl.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "freeride/on_button_pressed.hpp"
#include "scenes/free_ride_templates.hpp"
#include "scenes/screen_kit.hpp"

namespace scenes {

using engine::Color;

namespace {
const Color kPanel = Color::rgb(0x0b1a2e, 0.72f);
const Color kDim = Color::rgb(0xb8c4d6);

engine::Button& bind(engine::Button& b, engine::Object& target) {
    b.target = &target;
    b.targetName.clear();
    return b;
}

// A button whose look is one of two pictures, the other hidden.
void pictures(engine::World& w, engine::Button& b, engine::Object*& on, const char* onSprite, engine::Object*& off, const char* offSprite) {
    on = &image(w, b.object(), onSprite, {0.5f, 0.5f, 0, 0, 44, 44}, onSprite).object();
    off = &image(w, b.object(), offSprite, {0.5f, 0.5f, 0, 0, 44, 44}, offSprite).object();
    off->setActive(false);
}
}

FreeRideScreen buildFreeRideScreen(engine::World& w, bool boat) {
    FreeRideScreen out;
    auto& c = canvas(w, "Canvas");
    out.canvas = &c;
    auto& ui = c.add<freeride::FreeMotionUICtrl>();
    out.controller = &ui;

    // The barrage flies behind the controls, over the world.
    auto& barrage = w.create("Barrage", &c);
    auto& main = w.create("UIElements", &c);
    ui.UiPanel = &main;

    // Readings, top left.
    auto& read = panel(w, main, "Readings", {0, 1, 30, -30, 640, 300, 0, 1}, kPanel);
    ui.playerSpeed = &label(w, read, "playerSpeed", {0.2f, 0.72f, 0, 0, 220, 90}, "0", 72);
    ui.kmhUnit = &label(w, read, "kmhUnit", {0.2f, 0.45f, 0, 0, 220, 40}, "Mph", 28, kDim);
    ui.distance = &label(w, read, "distance", {0.5f, 0.72f, 0, 0, 180, 70}, "0", 54);
    ui.kmUnit = &label(w, read, "kmUnit", {0.5f, 0.45f, 0, 0, 180, 40}, "Miles", 28, kDim);
    ui.time = &label(w, read, "time", {0.8f, 0.72f, -10, 0, 150, 70}, "00:00", 48);
    ui.secondTime = &label(w, read, "secondTime", {0.8f, 0.72f, 92, -6, 60, 50}, "00", 32, kDim);
    label(w, read, "timeTitle", {0.8f, 0.45f, 0, 0, 200, 40}, "Time", 28, kDim);
    label(w, read, "calorieTitle", {0.2f, 0.14f, 0, 28, 200, 30}, "Calories", 24, kDim);
    ui.calorie = &label(w, read, "calorie", {0.2f, 0.14f, 0, -6, 200, 50}, "0", 38);
    label(w, read, "cadenceTitle", {0.5f, 0.14f, 0, 28, 200, 30}, boat ? "Stroke rate" : "Cadence", 24, kDim);
    ui.Cadence = &label(w, read, "Cadence", {0.5f, 0.14f, 0, -6, 200, 50}, "0", 38);
    auto& hr = panel(w, read, "heartRate", {0.85f, 0.14f, 0, 0, 160, 80}, Color::rgb(0x7a1f2b, 0.8f));
    hr.setActive(false);
    ui.heartRate = &hr;
    image(w, hr, "heart", {0.2f, 0.5f, 0, 0, 36, 36}, "heart");
    ui.heartRateValue = &label(w, hr, "heartRateValue", {0.62f, 0.5f, 0, 0, 100, 50}, "0", 36);
    auto& counts = panel(w, main, "countsPanel", {0, 1, 30, -345, 300, 80, 0, 1}, kPanel);
    counts.setActive(false);
    ui.countsPanel = &counts;
    label(w, counts, "countsTitle", {0.3f, 0.5f, 0, 0, 160, 40}, "Strokes", 26, kDim);
    ui.countsText = &label(w, counts, "countsText", {0.75f, 0.5f, 0, 0, 140, 60}, "0", 42);

    // Ranking, top right: own place of all, then the entries in rank order.
    auto& rank = panel(w, main, "rankPanel", {1, 1, -30, -30, 470, 430, 1, 1}, kPanel);
    rank.setActive(false);
    ui.rankPanel = &rank;
    out.rankPanel = &rank;
    label(w, rank, "title", {0, 1, 20, -28, 200, 44, 0, 0.5f}, "Ranking", 28, kDim).align = engine::TextAlign::Left;
    ui.racePlayerCount = &label(w, rank, "racePlayerCount", {1, 1, -20, -28, 160, 44, 1, 0.5f}, "1/1", 30);
    ui.racePlayerCount->align = engine::TextAlign::Right;
    auto& content = panel(w, rank, "RankContent", {0.5f, 1, 0, -58, 450, 362, 0.5f, 1}, Color{0, 0, 0, 0});
    content.add<engine::ListLayout>().spacing = 2;
    out.rankContent = &content;

    // Controls, bottom left; the back button keeps the name the focus rules use.
    bind(button(w, main, "back", {0, 0, 30, 30, 150, 64, 0, 0}, "Exit", "", "showExitGame"), c);
    auto& view = bind(button(w, main, "changeAngleBtn", {0, 0, 195, 30, 150, 64, 0, 0}, "View", "", "changeAngle"), c);
    ui.changeAngleBtn = &view.object();
    auto& mute = bind(button(w, main, "muteBtn", {0, 0, 360, 30, 80, 64, 0, 0}, "", "", "bgMusicMute"), c);
    ui.muteBtn = &mute.object();
    pictures(w, mute, ui.unMute, "speaker", ui.mute, "speaker-off");
    auto& dm = bind(button(w, main, "dmBtn", {0, 0, 455, 30, 80, 64, 0, 0}, "", "", "tagDmBtn"), c);
    ui.dmBtn = &dm.object();
    label(w, dm.object(), "dmText", {0.5f, 0.5f, 0, 0, 80, 64}, "Chat", 24);
    ui.dmOpenSprite = &image(w, dm.object(), "dmOpenSprite", {0.5f, 0.08f, 0, 0, 60, 6}, "").object();
    ui.dmCloseSprite = &image(w, dm.object(), "dmCloseSprite", {0.5f, 0.5f, 0, 0, 64, 6}, "").object();
    static_cast<engine::Image*>(ui.dmCloseSprite->get<engine::Image>())->color = Color::rgb(0xff4040);
    ui.dmCloseSprite->setLocalRotation(engine::fromEuler({0, 0, 35}));
    ui.dmCloseSprite->setActive(false);
    auto& ble = bind(button(w, main, "bleStateBtn", {0, 0, 550, 30, 80, 64, 0, 0}, "", "", "connectToBle"), c);
    ui.bleStateBtn = &ble.object();
    pictures(w, ble, ui.abdle, "link", ui.disble, "link-off");

    // Hold to turn the view, left middle.
    auto& turn = w.create("turnBtn", &main);
    auto& hold = turn.add<freeride::OnButtonPressed>();
    place(hold, {0, 0.5f, 30, 0, 120, 120, 0, 0.5f});
    label(w, turn, "Text", {0.5f, 0.5f, 0, 0, 120, 120}, "Turn", 30);

    // Chat, bottom centre: the input and its send button.
    auto& input = w.create("ChatInput", &main);
    auto& field = input.add<engine::InputField>();
    place(field, {0.5f, 0, -60, 30, 560, 64, 0.5f, 0});
    field.placeholder = "Say something";
    field.characterLimit = 200;
    auto& chat = input.add<freeride::BarrageInputCtrl>();
    chat.item = freeRideBarrageItem(w);
    chat.parent = &barrage;
    out.chat = &chat;
    bind(button(w, main, "sendBtn", {0.5f, 0, 300, 30, 120, 64, 0.5f, 0}, "Send", "", "OnSumbit"), input);

    // Notice.
    auto& tips = panel(w, c, "Tips", {0.5f, 0.8f, 0, 0, 520, 80}, Color::rgb(0x000000, 0.7f));
    tips.setActive(false);
    ui.Tips = &tips;
    ui.TipsContent = &label(w, tips, "TipsContent", {0.5f, 0.5f, 0, 0, 500, 60}, "", 34);

    // Exit question.
    auto& toast = panel(w, c, "exitGameToast", {0.5f, 0.5f, 0, 0, 760, 320}, Color::rgb(0x0b1a2e, 0.95f));
    toast.setActive(false);
    ui.exitGameToast = &toast;
    ui.toastTitle = &label(w, toast, "toastTitle", {0.5f, 0.68f, 0, 0, 700, 70}, "", 38);
    bind(button(w, toast, "confirmBtn", {0.3f, 0.22f, 0, 0, 220, 70}, "Exit", "", "exitRace"), c);
    bind(button(w, toast, "cancelBtn", {0.7f, 0.22f, 0, 0, 220, 70}, "Keep riding", "", "hideExitGame"), c);

    // End record panel.
    auto& rec = panel(w, c, "endRecordPanel", {0.5f, 0.5f, 0, 0, 760, 640}, Color::rgb(0x0b1a2e, 0.92f));
    rec.setActive(false);
    ui.endRecordPanel = &rec;
    ui.recordAvatar = &image(w, rec, "recordAvatar", {0.5f, 0.82f, 0, 0, 140, 140}, "avatar");
    ui.recordNickName = &label(w, rec, "recordNickName", {0.5f, 0.66f, 0, 0, 600, 56}, "", 40);
    struct Row { const char* title; engine::Label** value; engine::Label** unit; const char* unitText; };
    Row rows[4] = {{"Time", &ui.recordTime, nullptr, ""}, {"Average speed", &ui.recordSpeed, &ui.endKmhUnit, "Mph"},
                   {"Calories", &ui.recordCalorie, nullptr, ""}, {"Distance", &ui.recordDistance, &ui.endKmUnit, "Miles"}};
    for (int i = 0; i < 4; ++i) {
        float x = i % 2 ? 0.72f : 0.28f, y = i < 2 ? 0.48f : 0.3f;
        label(w, rec, std::string("title") + std::to_string(i), {x, y, 0, 34, 300, 36}, rows[i].title, 26, kDim);
        *rows[i].value = &label(w, rec, std::string("value") + std::to_string(i), {x, y, -20, -8, 200, 56}, "0", 42);
        if (rows[i].unit) *rows[i].unit = &label(w, rec, std::string("unit") + std::to_string(i), {x, y, 110, -12, 120, 40}, rows[i].unitText, 26, kDim);
    }
    bind(button(w, rec, "backBtn", {0.5f, 0.08f, 0, 0, 260, 70}, "Back", "", "goBackToLobby"), c);
    return out;
}

} // namespace scenes
