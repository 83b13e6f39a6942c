#include "scenes/pk_race_screen.hpp"

#include "engine/ui/vertical_layout.hpp"
#include "pk/end_rank_item.hpp"
#include "pk/pk_rank_item.hpp"
#include "pk/pk_ui.hpp"
#include "scenes/countdown_display.hpp"
#include "scenes/screen_kit.hpp"

namespace scenes {

using engine::Color;

namespace {

const Color kPanel = Color::rgb(0x0b1a2e, 0.72f);
const Color kDim = Color::rgb(0xb8c4d6);
constexpr const char* kRankTemplate = "Prefabs/PK/RankItem";
constexpr const char* kEndRankTemplate = "Prefabs/PK/EndRankItem";

engine::Button& bind(engine::Button& b, engine::Object& target) {
    b.target = &target;
    b.targetName.clear();
    return b;
}

} // namespace

void addPkScreenTemplates(engine::World& w) {
    w.addTemplate(kRankTemplate, [](engine::World& world, engine::Object& root) {
        // The whole entry is the button that asks for that rider's view.
        auto& tap = root.add<engine::Button>();
        place(tap, {0.5f, 1, 0, 0, 400, 60, 0.5f, 1});
        tap.color = Color::rgb(0x1c3354, 0.85f);
        tap.operation = "showMeCamera";
        auto& e = root.add<pk::pkRankItem>();
        e.index = &label(world, root, "index", {0, 0.5f, 30, 0, 50, 50}, "1", 30, kDim);
        e.avatar = &image(world, root, "avatar", {0, 0.5f, 85, 0, 46, 46}, "avatar");
        e.nickName = &label(world, root, "nickName", {0, 0.5f, 120, 0, 270, 50, 0, 0.5f}, "", 28);
        e.nickName->align = engine::TextAlign::Left;
    });
    w.addTemplate(kEndRankTemplate, [](engine::World& world, engine::Object& root) {
        auto& bg = root.add<engine::Image>();
        place(bg, {0.5f, 1, 0, 0, 760, 70, 0.5f, 1});
        bg.color = Color{1, 1, 1, 0.06f};
        auto& e = root.add<pk::endRankItem>();
        e.index = &label(world, root, "index", {0, 0.5f, 50, 0, 60, 56}, "1", 34);
        e.avatar = &image(world, root, "avatar", {0, 0.5f, 120, 0, 54, 54}, "avatar");
        e.nickName = &label(world, root, "nickName", {0, 0.5f, 165, 0, 380, 56, 0, 0.5f}, "", 32);
        e.nickName->align = engine::TextAlign::Left;
        e.spendTime = &label(world, root, "spendTime", {1, 0.5f, -90, 0, 160, 56}, "00:00", 32);
    });
}

PkRaceScreen buildPkRaceScreen(engine::World& w) {
    PkRaceScreen out;
    auto& c = canvas(w, "Canvas");
    auto& ui = c.add<pk::pkUI>();
    out.controller = &ui;
    auto& elements = w.create("UIElements", &c);
    out.UIElements = &elements;

    // Readings, top left.
    auto& read = panel(w, elements, "Readings", {0, 1, 30, -30, 620, 300, 0, 1}, kPanel);
    ui.playerSpeed = &label(w, read, "playerSpeed", {0.2f, 0.72f, 0, 0, 220, 90}, "0", 72);
    ui.kmhUnit = &label(w, read, "kmhUnit", {0.2f, 0.45f, 0, 0, 220, 40}, "Mph", 26, kDim);
    ui.distance = &label(w, read, "distance", {0.49f, 0.72f, 0, 0, 180, 70}, "0", 52);
    ui.kmUnit = &label(w, read, "kmUnit", {0.49f, 0.45f, 0, 0, 180, 40}, "Miles", 26, kDim);
    ui.time = &label(w, read, "time", {0.8f, 0.72f, -10, 0, 150, 70}, "00:00", 46);
    ui.secondText = &label(w, read, "secondText", {0.8f, 0.72f, 90, -6, 60, 50}, "00", 30, kDim);
    label(w, read, "timeTitle", {0.8f, 0.45f, 0, 0, 200, 40}, "Time", 26, kDim);
    label(w, read, "calorieTitle", {0.2f, 0.14f, 0, 28, 200, 30}, "Calories", 22, kDim);
    ui.calorie = &label(w, read, "calorie", {0.2f, 0.14f, 0, -6, 200, 50}, "0", 36);
    label(w, read, "cadenceTitle", {0.49f, 0.14f, 0, 28, 200, 30}, "Cadence", 22, kDim);
    ui.cadence = &label(w, read, "cadence", {0.49f, 0.14f, 0, -6, 200, 50}, "0", 36);
    auto& hr = panel(w, read, "heartRate", {0.85f, 0.14f, 0, 0, 160, 80}, Color::rgb(0x7a1f2b, 0.8f));
    hr.setActive(false);
    ui.heartRate = &hr;
    image(w, hr, "heart", {0.2f, 0.5f, 0, 0, 36, 36}, "heart");
    ui.heartRateValue = &label(w, hr, "heartRateValue", {0.62f, 0.5f, 0, 0, 100, 50}, "0", 34);

    // Live ranking, top right: one entry per rider, ordered by checkpoints passed.
    auto& rank = panel(w, elements, "Ranking", {1, 1, -30, -30, 440, 420, 1, 1}, kPanel);
    label(w, rank, "title", {0.5f, 1, 0, -34, 400, 44}, "Ranking", 28, kDim);
    auto& box = w.create("PlayerRankBox", &rank);
    box.add<engine::VerticalLayout>().spacing = 68;
    box.get<engine::VerticalLayout>()->top = -66;
    out.PlayerRankBox = &box;

    // Controls.
    bind(button(w, elements, "backBtn", {0, 1, 30, -350, 220, 64, 0, 1}, "Lobby", "", "backToLobby"), c);
    auto& muteBtn = bind(button(w, elements, "muteBtn", {1, 0, -130, 110, 80, 64}, "", "", "bgMusicMute"), c);
    ui.muteBtn = &muteBtn.object();
    ui.unMute = &image(w, muteBtn.object(), "unMute", {0.5f, 0.5f, 0, 0, 44, 44}, "speaker").object();
    ui.mute = &image(w, muteBtn.object(), "mute", {0.5f, 0.5f, 0, 0, 44, 44}, "speaker-off").object();
    ui.mute->setActive(false);
    auto& ble = bind(button(w, elements, "bleBtn", {1, 0, -40, 110, 80, 64, 1, 0.5f}, "", "", "connectToBle"), c);
    image(w, ble.object(), "link", {0.5f, 0.5f, 0, 0, 44, 44}, "link");

    // The user's finish panel.
    auto& finish = panel(w, elements, "tipsPanel", {0.5f, 0.62f, 0, 0, 640, 120}, Color::rgb(0x0b3a1e, 0.9f));
    label(w, finish, "text", {0.5f, 0.5f, 0, 0, 600, 80}, "You finished! Waiting for the others", 34);
    finish.setActive(false);
    ui.tipsPanel = &finish;

    // Tips.
    auto& tips = panel(w, c, "Tips", {0.5f, 0.8f, 0, 0, 520, 80}, Color::rgb(0x000000, 0.7f));
    tips.setActive(false);
    ui.Tips = &tips;
    ui.TipsContent = &label(w, tips, "TipsContent", {0.5f, 0.5f, 0, 0, 500, 60}, "", 32);

    // Results, once every rider has arrived.
    auto& end = panel(w, c, "endRankPanel", {0.5f, 0.5f, 0, 0, 840, 620}, Color::rgb(0x0b1a2e, 0.94f));
    label(w, end, "title", {0.5f, 1, 0, -50, 700, 70}, "Results", 46);
    auto& endBox = w.create("endRankBox", &end);
    endBox.add<engine::VerticalLayout>().spacing = 80;
    endBox.get<engine::VerticalLayout>()->top = -110;
    bind(button(w, end, "endBackBtn", {0.5f, 0, 0, 40, 300, 70, 0.5f, 0}, "Back to the lobby", "", "backToLobby"), c);
    end.setActive(false);
    out.endRankPanel = &end;
    out.endRankBox = &endBox;

    // The countdown of a race the room owner starts.
    auto& cd = w.create("cutDown", &c);
    cd.setActive(false);
    auto& cdLabel = label(w, cd, "count", {0.5f, 0.55f, 0, 0, 400, 240}, "3", 200);
    cd.add<CountdownDisplay>().label = &cdLabel;
    out.cutDown = &cd;

    out.rankTemplate = w.loadTemplate(kRankTemplate);
    out.endRankTemplate = w.loadTemplate(kEndRankTemplate);
    return out;
}

} // namespace scenes
