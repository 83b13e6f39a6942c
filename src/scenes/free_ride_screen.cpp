#include "scenes/free_ride_screen.hpp"

#include "freeride/barrage_input_ctrl.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "freeride/on_button_pressed.hpp"
#include "freeride/rank_rows.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/view/view_hints.hpp"
#include "scenes/free_ride_templates.hpp"
#include "scenes/minimap_panel.hpp"
#include "scenes/ride_screen_parts.hpp"

namespace scenes {

using engine::Color;

FreeRideScreen buildFreeRideScreen(engine::World& w, bool boat) {
    FreeRideScreen out;
    auto& c = canvas(w, "Canvas");
    out.canvas = &c;
    auto& ui = c.add<freeride::FreeMotionUICtrl>();
    out.controller = &ui;

    // The barrage flies behind the controls, over the world, shown only in its band.
    auto& barrage = w.create("Barrage", &c);
    auto& band = barrage.add<engine::ClipChildren>();
    band.left = kBarrageBand.left;
    band.right = kBarrageBand.right;
    band.bottom = kBarrageBand.bottom;
    band.top = kBarrageBand.top;
    auto& main = w.create("UIElements", &c);
    ui.UiPanel = &main;

    // Readings, top left, and the boat's stroke counter under them.
    const Readings r = readingsPanel(w, main, {"secondTime", "Cadence", boat ? "Stroke rate" : "Cadence"});
    holdReadings(ui, r, &freeride::FreeMotionUICtrl::secondTime, &freeride::FreeMotionUICtrl::Cadence);
    const Counter counts = strokeCounter(w, main);
    ui.countsPanel = counts.panel;
    ui.countsText = counts.value;

    // Ranking, top right: own place of all, then the entries in rank order.
    auto& rank = panel(w, main, "rankPanel", {1, 1, -30, -30, 470, 430, 1, 1}, kPanelColour);
    rank.setActive(false);
    ui.rankPanel = &rank;
    out.rankPanel = &rank;
    label(w, rank, "title", {0, 1, 20, -28, 200, 44, 0, 0.5f}, "Ranking", 28, kDimText).align = engine::TextAlign::Left;
    ui.racePlayerCount = &lineLabel(w, rank, "racePlayerCount", {1, 1, -20, -28, 160, 44, 1, 0.5f}, "1/1", 30, engine::TextAlign::Right);
    auto& content = panel(w, rank, "RankContent", {0.5f, 1, 0, -58, 450, 362, 0.5f, 1}, Color{0, 0, 0, 0});
    content.add<engine::ListLayout>().spacing = 2;
    content.add<freeride::RankRows>();   // rows in rank order, once a step has ranked them
    out.rankContent = &content;

    // Controls, bottom left; the back button keeps the name the focus rules use.
    bind(button(w, main, "back", {0, 0, 30, 30, 150, 64, 0, 0}, "Exit", "", "showExitGame"), c);
    auto& view = bind(button(w, main, "changeAngleBtn", {0, 0, 195, 30, 150, 64, 0, 0}, "View", "", "changeAngle"), c);
    ui.changeAngleBtn = &view.object();
    const TwoPictureButton mute = twoPictureButton(w, main, "muteBtn", {0, 0, 360, 30, 80, 64, 0, 0}, c, "bgMusicMute", "speaker", "speaker-off");
    ui.muteBtn = &mute.button->object();
    ui.unMute = mute.on;
    ui.mute = mute.off;
    auto& dm = bind(button(w, main, "dmBtn", {0, 0, 455, 30, 80, 64, 0, 0}, "", "", "tagDmBtn"), c);
    ui.dmBtn = &dm.object();
    label(w, dm.object(), "dmText", {0.5f, 0.5f, 0, 0, 80, 64}, "Chat", 24);
    ui.dmOpenSprite = &image(w, dm.object(), "dmOpenSprite", {0.5f, 0.08f, 0, 0, 60, 6}, "").object();
    ui.dmCloseSprite = &image(w, dm.object(), "dmCloseSprite", {0.5f, 0.5f, 0, 0, 64, 6}, "").object();
    static_cast<engine::Image*>(ui.dmCloseSprite->get<engine::Image>())->color = Color::rgb(0xff4040);
    ui.dmCloseSprite->setLocalRotation(engine::fromEuler({0, 0, 35}));
    ui.dmCloseSprite->setActive(false);
    const TwoPictureButton ble = twoPictureButton(w, main, "bleStateBtn", {0, 0, 550, 30, 80, 64, 0, 0}, c, "connectToBle", "link", "link-off");
    ui.bleStateBtn = &ble.button->object();
    ui.abdle = ble.on;
    ui.disble = ble.off;

    // Minimap, bottom left over the chat and under the turn button: every route, each rider's
    // marker (the Minimap gives riders their icons as they come and takes them as they go).
    const MinimapPanel map = minimapPanel(w, main, {0, 0, 30, 190, 280, 280, 0, 0});
    auto& riders = map.mapTexture->add<engine::Minimap>();
    riders.icons = map.icons;
    out.map = map.view;

    // Hold to turn the view, left middle.
    auto& turn = w.create("turnBtn", &main);
    auto& hold = turn.add<freeride::OnButtonPressed>();
    place(hold, {0, 0.5f, 30, 0, 120, 120, 0, 0.5f});
    label(w, turn, "Text", {0.5f, 0.5f, 0, 0, 120, 120}, "Turn", 30);

    // Chat, over the controls' row: the input and its send button. Beside the controls it
    // would meet them on a 4:3 screen.
    auto& input = w.create("ChatInput", &main);
    auto& field = input.add<engine::InputField>();
    place(field, {0, 0, 30, 110, 480, 64, 0, 0});
    field.placeholder = "Say something";
    field.characterLimit = 200;
    auto& chat = input.add<freeride::BarrageInputCtrl>();
    chat.item = freeRideBarrageItem(w);
    chat.parent = &barrage;
    out.chat = &chat;
    bind(button(w, main, "sendBtn", {0, 0, 520, 110, 110, 64, 0, 0}, "Send", "", "OnSumbit"), input);

    const Notice tips = notice(w, c);
    ui.Tips = tips.panel;
    ui.TipsContent = tips.text;

    const Question toast = exitQuestion(w, c, "exitRace");
    ui.exitGameToast = toast.panel;
    ui.toastTitle = toast.title;

    const RecordPanel rec = recordPanel(w, c, "recordAvatar", "recordNickName");
    ui.endRecordPanel = rec.panel;
    ui.recordAvatar = rec.avatar;
    ui.recordNickName = rec.name;
    ui.recordTime = rec.time;
    ui.recordSpeed = rec.speed;
    ui.recordCalorie = rec.calorie;
    ui.recordDistance = rec.distance;
    ui.endKmhUnit = rec.speedUnit;
    ui.endKmUnit = rec.distanceUnit;
    bind(button(w, *rec.panel, "backBtn", {0.5f, kRecordButtonRow, 0, 0, 260, 70, 0.5f, 0.5f}, "Back", "", "goBackToLobby"), c);
    return out;
}

} // namespace scenes
