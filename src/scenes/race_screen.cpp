#include "scenes/race_screen.hpp"

#include "engine/view/view_hints.hpp"
#include "race/main_canvas.hpp"
#include "scenes/countdown_display.hpp"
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
}

RaceScreen buildRaceScreen(engine::World& w, bool boat) {
    RaceScreen out;
    auto& c = canvas(w, "Canvas");
    out.canvas = &c;
    auto& mc = c.add<race::MainCanvas>();
    out.controller = &mc;
    auto& ui = w.create("UIElements", &c);
    mc.UIElements = &ui;

    // Readings, top left.
    auto& read = panel(w, ui, "Readings", {0, 1, 30, -30, 620, 300, 0, 1}, kPanel);
    mc.playerSpeed = &label(w, read, "playerSpeed", {0.2f, 0.72f, 0, 0, 220, 90}, "0", 72);
    mc.kmhUnit = &label(w, read, "kmhUnit", {0.2f, 0.45f, 0, 0, 220, 40}, "Mph", 26, kDim);
    mc.distance = &label(w, read, "distance", {0.49f, 0.72f, 0, 0, 180, 70}, "0", 52);
    mc.kmUnit = &label(w, read, "kmUnit", {0.49f, 0.45f, 0, 0, 180, 40}, "Miles", 26, kDim);
    mc.time = &label(w, read, "time", {0.8f, 0.72f, -10, 0, 150, 70}, "00:00", 46);
    mc.secondText = &label(w, read, "secondText", {0.8f, 0.72f, 90, -6, 60, 50}, "00", 30, kDim);
    label(w, read, "timeTitle", {0.8f, 0.45f, 0, 0, 200, 40}, "Time", 26, kDim);
    label(w, read, "calorieTitle", {0.2f, 0.14f, 0, 28, 200, 30}, "Calories", 22, kDim);
    mc.calorie = &label(w, read, "calorie", {0.2f, 0.14f, 0, -6, 200, 50}, "0", 36);
    label(w, read, "cadenceTitle", {0.49f, 0.14f, 0, 28, 200, 30}, boat ? "Stroke rate" : "Cadence", 22, kDim);
    mc.cadence = &label(w, read, "cadence", {0.49f, 0.14f, 0, -6, 200, 50}, "0", 36);
    auto& hr = panel(w, read, "heartRate", {0.85f, 0.14f, 0, 0, 160, 80}, Color::rgb(0x7a1f2b, 0.8f));
    hr.setActive(false);
    mc.heartRate = &hr;
    image(w, hr, "heart", {0.2f, 0.5f, 0, 0, 36, 36}, "heart");
    mc.heartRateValue = &label(w, hr, "heartRateValue", {0.62f, 0.5f, 0, 0, 100, 50}, "0", 34);
    auto& counts = panel(w, ui, "countsPanel", {0, 1, 30, -345, 300, 80, 0, 1}, kPanel);
    counts.setActive(false);
    mc.countsPanel = &counts;
    label(w, counts, "countsTitle", {0.3f, 0.5f, 0, 0, 160, 40}, "Strokes", 24, kDim);
    mc.countsText = &label(w, counts, "countsText", {0.75f, 0.5f, 0, 0, 140, 60}, "0", 40);

    // Live ranking, top right.
    auto& rank = panel(w, ui, "Ranking", {1, 1, -30, -30, 360, 320, 1, 1}, kPanel);
    label(w, rank, "title", {0.5f, 0.9f, 0, 0, 340, 44}, "Ranking", 28, kDim);
    engine::Label** rows[5] = {&mc.firstPlayer, &mc.secondPlayer, &mc.thirdPlayer, &mc.fourthPlayer, &mc.fifthPlayer};
    for (int i = 0; i < 5; ++i) {
        float y = 0.74f - 0.155f * float(i);
        label(w, rank, "pos" + std::to_string(i + 1), {0.12f, y, 0, 0, 50, 44}, std::to_string(i + 1), 28, kDim);
        *rows[i] = &label(w, rank, "row" + std::to_string(i + 1), {0.58f, y, 0, 0, 280, 44}, "", 28);
    }

    // Minimap, bottom left.
    auto& mini = panel(w, ui, "Minimap", {0, 0, 30, 30, 340, 340, 0, 0}, Color::rgb(0x0b1a2e, 0.55f));
    auto& content = w.create("MapContent", &mini);
    auto& tex = w.create("MapTexture", &content);
    auto& view = tex.add<engine::MinimapView>();
    view.stretch = true;
    out.mapTexture = &tex;
    auto& icons = w.create("Icons", &tex);
    out.icons = &icons;

    // Controls.
    bind(button(w, ui, "exitBtn", {0, 1, 30, -450, 160, 64, 0, 1}, "Exit", "", "showExitGame"), c);
    bind(button(w, ui, "viewBtn", {0, 1, 200, -450, 160, 64, 0, 1}, "View", "", "changeAngle"), c);
    auto& muteBtn = bind(button(w, ui, "muteBtn", {1, 0, -130, 110, 80, 64}, "", "", "bgMusicMute"), c);
    mc.muteBtn = &muteBtn.object();
    mc.unMute = &image(w, muteBtn.object(), "unMute", {0.5f, 0.5f, 0, 0, 44, 44}, "speaker").object();
    mc.mute = &image(w, muteBtn.object(), "mute", {0.5f, 0.5f, 0, 0, 44, 44}, "speaker-off").object();
    mc.mute->setActive(false);
    auto& ble = bind(button(w, ui, "bleStateBtn", {1, 0, -40, 110, 80, 64, 1, 0.5f}, "", "", "connectToBle"), c);
    mc.bleStateBtn = &ble.object();
    mc.abdle = &image(w, ble.object(), "abdle", {0.5f, 0.5f, 0, 0, 44, 44}, "link").object();
    mc.disble = &image(w, ble.object(), "disble", {0.5f, 0.5f, 0, 0, 44, 44}, "link-off").object();
    auto& recenter = bind(button(w, c, "recenterBtn", {0.5f, 0, 0, 40, 200, 64, 0.5f, 0}, "Recenter", "", "coverCameraPosition"), c);
    recenter.object().setActive(false);
    mc.recenterBtn = &recenter.object();

    // Tips.
    auto& tips = panel(w, c, "Tips", {0.5f, 0.8f, 0, 0, 520, 80}, Color::rgb(0x000000, 0.7f));
    tips.setActive(false);
    mc.Tips = &tips;
    mc.TipsContent = &label(w, tips, "TipsContent", {0.5f, 0.5f, 0, 0, 500, 60}, "", 32);

    // Final ranking.
    auto& end = panel(w, c, "endPanelRank", {0.5f, 0.5f, 0, 0, 700, 620}, Color::rgb(0x0b1a2e, 0.9f));
    end.setActive(false);
    mc.endPanelRank = &end;
    label(w, end, "title", {0.5f, 0.9f, 0, 0, 600, 70}, "Final ranking", 44);
    engine::Label** endRows[5] = {&mc.endPanelFirstPlayer, &mc.endPanelSecondPlayer, &mc.endPanelThirdPlayer,
                                  &mc.endPanelFourthPlayer, &mc.endPanelFifthPlayer};
    for (int i = 0; i < 5; ++i) {
        float y = 0.75f - 0.115f * float(i);
        label(w, end, "pos" + std::to_string(i + 1), {0.2f, y, 0, 0, 60, 56}, std::to_string(i + 1), 36, kDim);
        *endRows[i] = &label(w, end, "row" + std::to_string(i + 1), {0.58f, y, 0, 0, 440, 56}, "", 36);
    }
    bind(button(w, end, "recordBtn", {0.5f, 0.1f, -150, 0, 260, 70}, "My record", "", "showRecordPanal"), c);
    bind(button(w, end, "summaryBtn", {0.5f, 0.1f, 150, 0, 260, 70}, "Summary", "", "coachShowRecordPanal"), c);

    // Record panel.
    auto& rec = panel(w, c, "endRecordPanel", {0.5f, 0.5f, 0, 0, 760, 640}, Color::rgb(0x0b1a2e, 0.92f));
    rec.setActive(false);
    mc.endRecordPanel = &rec;
    mc.endPanelPlayerAvatar = &image(w, rec, "endPanelPlayerAvatar", {0.5f, 0.82f, 0, 0, 140, 140}, "avatar");
    mc.endPanelPlayerName = &label(w, rec, "endPanelPlayerName", {0.5f, 0.66f, 0, 0, 600, 56}, "", 38);
    struct Row { const char* title; engine::Label** value; engine::Label** unit; const char* unitText; };
    Row rowsRec[4] = {{"Time", &mc.recordTime, nullptr, ""}, {"Average speed", &mc.recordSpeed, &mc.EndKmhUnit, "Mph"},
                      {"Calories", &mc.recordCalorie, nullptr, ""}, {"Distance", &mc.recordDistance, &mc.endKmUnit, "Miles"}};
    for (int i = 0; i < 4; ++i) {
        float x = i % 2 ? 0.72f : 0.28f, y = i < 2 ? 0.48f : 0.3f;
        label(w, rec, std::string("title") + std::to_string(i), {x, y, 0, 34, 300, 36}, rowsRec[i].title, 24, kDim);
        *rowsRec[i].value = &label(w, rec, std::string("value") + std::to_string(i), {x, y, -20, -8, 200, 56}, "0", 40);
        if (rowsRec[i].unit) *rowsRec[i].unit = &label(w, rec, std::string("unit") + std::to_string(i), {x, y, 110, -12, 120, 40}, rowsRec[i].unitText, 24, kDim);
    }
    bind(button(w, rec, "backBtn", {0.5f, 0.08f, -150, 0, 260, 70}, "Back", "", "goBackToApp"), c);
    bind(button(w, rec, "homeBtn", {0.5f, 0.08f, 150, 0, 260, 70}, "Music off", "", "goHomePage"), c);

    // Exit question.
    auto& toast = panel(w, c, "exitGameToast", {0.5f, 0.5f, 0, 0, 760, 320}, Color::rgb(0x0b1a2e, 0.95f));
    toast.setActive(false);
    mc.exitGameToast = &toast;
    mc.toastTitle = &label(w, toast, "toastTitle", {0.5f, 0.68f, 0, 0, 700, 70}, "", 36);
    bind(button(w, toast, "confirmBtn", {0.3f, 0.22f, 0, 0, 220, 70}, "Exit", "", "exitScence"), c);
    bind(button(w, toast, "cancelBtn", {0.7f, 0.22f, 0, 0, 220, 70}, "Keep riding", "", "hideExitGame"), c);

    // Countdown, shown by the race set-up.
    auto& cd = w.create("CutDown", &c);
    cd.setActive(false);
    auto& cdLabel = label(w, cd, "count", {0.5f, 0.55f, 0, 0, 400, 240}, "3", 200);
    cd.add<CountdownDisplay>().label = &cdLabel;
    out.countdown = &cd;
    return out;
}

} // namespace scenes
