/*
 * Builds the race screen shared by boat and non-boat rides and fills the widget pointers of the
 * MainCanvas controller on its canvas. Riding widgets are grouped under UIElements, while the
 * recenter button, notice, final ranking, record panel, exit question and countdown hang directly
 * on the canvas and can show without that group. The caller gets the controller, the map objects
 * and the countdown back in RaceScreen.
 */
#include "scenes/race_screen.hpp"

#include "race/main_canvas.hpp"
#include "scenes/minimap_panel.hpp"
#include "scenes/ride_screen_parts.hpp"

namespace scenes {

using engine::Color;

RaceScreen buildRaceScreen(engine::World& w, bool boat) {
    RaceScreen out;
    auto& c = canvas(w, "Canvas");
    out.canvas = &c;
    auto& mc = c.add<race::MainCanvas>();
    out.controller = &mc;
    auto& ui = w.create("UIElements", &c);
    mc.UIElements = &ui;

    // Readings, top left, and the boat's stroke counter under them.
    const Readings r = readingsPanel(w, ui, {"secondText", "cadence", boat ? "Stroke rate" : "Cadence"});
    holdReadings(mc, r, &race::MainCanvas::secondText, &race::MainCanvas::cadence);
    const Counter counts = strokeCounter(w, ui);
    mc.countsPanel = counts.panel;
    mc.countsText = counts.value;

    // Live ranking, top right: place numbers, then the names from a common left edge.
    auto& rank = panel(w, ui, "Ranking", {1, 1, -30, -30, 360, 320, 1, 1}, kPanelColour);
    label(w, rank, "title", {0.5f, 1, 0, -34, 340, 44, 0.5f, 0.5f}, "Ranking", 28, kDimText);
    // Holds the addresses of the controller's label fields, so the loop can assign each new label
    // to its own field. The order of the array is the order of the places.
    engine::Label** rows[5] = {&mc.firstPlayer, &mc.secondPlayer, &mc.thirdPlayer, &mc.fourthPlayer, &mc.fifthPlayer};
    for (int i = 0; i < 5; ++i) {
        // Rows are centred on y and 44 high. The last sits at -88 - 200 = -288 and ends at -310,
        // just inside the panel's height of 320.
        const float y = -88 - 50 * float(i);
        label(w, rank, "pos" + std::to_string(i + 1), {0, 1, 16, y, 40, 44, 0, 0.5f}, std::to_string(i + 1), 28, kDimText);
        *rows[i] = &lineLabel(w, rank, "row" + std::to_string(i + 1), {0, 1, 64, y, 280, 44, 0, 0.5f}, "", 28, engine::TextAlign::Left);
    }

    // Minimap, bottom left.
    const MinimapPanel map = minimapPanel(w, ui, {0, 0, 30, 30, 340, 340, 0, 0});
    // The view is not fitted here, as this function knows no course; the caller receives the
    // drawing area and the icon container.
    out.mapTexture = map.mapTexture;
    out.icons = map.icons;

    // Controls: exit and view under the readings, mute and connection bottom right.
    bind(button(w, ui, "exitBtn", {0, 1, 30, -450, 160, 64, 0, 1}, "Exit", "", "showExitGame"), c);
    bind(button(w, ui, "viewBtn", {0, 1, 200, -450, 160, 64, 0, 1}, "View", "", "changeAngle"), c);
    const TwoPictureButton mute = twoPictureButton(w, ui, "muteBtn", muteButtonPlace(), c, "bgMusicMute", "speaker", "speaker-off");
    mc.muteBtn = &mute.button->object();
    // The first picture named in the call is the "on" state. For sound that is the plain speaker,
    // hence unMute; for the connection button below it is the whole link.
    mc.unMute = mute.on;
    mc.mute = mute.off;
    const TwoPictureButton ble = twoPictureButton(w, ui, "bleStateBtn", connectionButtonPlace(), c, "connectToBle", "link", "link-off");
    mc.bleStateBtn = &ble.button->object();
    mc.abdle = ble.on;
    mc.disble = ble.off;
    auto& recenter = bind(button(w, c, "recenterBtn", {0.5f, 0, 0, 40, 200, 64, 0.5f, 0}, "Recenter", "", "coverCameraPosition"), c);
    // Hidden at first and kept outside UIElements, so its visibility does not depend on that
    // group's.
    recenter.object().setActive(false);
    mc.recenterBtn = &recenter.object();

    const Notice tips = notice(w, c);
    mc.Tips = tips.panel;
    mc.TipsContent = tips.text;

    // Final ranking.
    auto& end = panel(w, c, "endPanelRank", {0.5f, 0.5f, 0, 0, 700, 620, 0.5f, 0.5f}, Color::rgb(0x0b1a2e, 0.9f));
    end.setActive(false);
    mc.endPanelRank = &end;
    label(w, end, "title", {0.5f, 1, 0, -70, 600, 70, 0.5f, 0.5f}, "Final ranking", 44);
    // The same scheme as the live ranking, with its own five fields: the two lists can hold
    // different texts at the same time.
    engine::Label** endRows[5] = {&mc.endPanelFirstPlayer, &mc.endPanelSecondPlayer, &mc.endPanelThirdPlayer,
                                  &mc.endPanelFourthPlayer, &mc.endPanelFifthPlayer};
    for (int i = 0; i < 5; ++i) {
        // The last row is centred at -155 - 284 = -439 and ends at -467. The buttons are centred
        // 0.09 * 620, about 56, above the bottom edge, so their tops lie near -529 and clear the
        // list.
        const float y = -155 - 71 * float(i);
        label(w, end, "pos" + std::to_string(i + 1), {0, 1, 110, y, 60, 56, 0, 0.5f}, std::to_string(i + 1), 36, kDimText);
        *endRows[i] = &lineLabel(w, end, "row" + std::to_string(i + 1), {0, 1, 190, y, 440, 56, 0, 0.5f}, "", 36, engine::TextAlign::Left);
    }
    // Offsets of -150 and 150 with a width of 260 leave a gap of 40 between the two buttons. The
    // record panel's pair uses the same numbers.
    bind(button(w, end, "recordBtn", {0.5f, 0.09f, -150, 0, 260, 70, 0.5f, 0.5f}, "My record", "", "showRecordPanal"), c);
    bind(button(w, end, "summaryBtn", {0.5f, 0.09f, 150, 0, 260, 70, 0.5f, 0.5f}, "Summary", "", "coachShowRecordPanal"), c);

    // Record panel.
    const RecordPanel rec = recordPanel(w, c, "endPanelPlayerAvatar", "endPanelPlayerName");
    mc.endRecordPanel = rec.panel;
    mc.endPanelPlayerAvatar = rec.avatar;
    mc.endPanelPlayerName = rec.name;
    mc.recordTime = rec.time;
    mc.recordSpeed = rec.speed;
    mc.recordCalorie = rec.calorie;
    mc.recordDistance = rec.distance;
    mc.EndKmhUnit = rec.speedUnit;
    mc.endKmUnit = rec.distanceUnit;
    bind(button(w, *rec.panel, "backBtn", {0.5f, kRecordButtonRow, -150, 0, 260, 70, 0.5f, 0.5f}, "Back", "", "goBackToApp"), c);
    bind(button(w, *rec.panel, "homeBtn", {0.5f, kRecordButtonRow, 150, 0, 260, 70, 0.5f, 0.5f}, "Music off", "", "goHomePage"), c);

    const Question toast = exitQuestion(w, c, "exitScence");
    mc.exitGameToast = toast.panel;
    mc.toastTitle = toast.title;

    // Countdown, shown by the race set-up.
    out.countdown = &countdown(w, c, "CutDown");
    return out;
}

} // namespace scenes
