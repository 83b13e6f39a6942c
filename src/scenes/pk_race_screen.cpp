/*
 * Builds the head-to-head race screen in two stages. addPkScreenTemplates registers the row
 * templates of the live ranking and the results; buildPkRaceScreen later lays out the canvas,
 * hands its widgets to the pkUI controller on that canvas and loads the same two templates by
 * path, so registration has to come first. The tips panel, the notice, the results and the
 * countdown start hidden. The returned struct carries plain pointers to the objects the scene goes
 * on to use; no ranking rows are created here.
 */
#include "scenes/pk_race_screen.hpp"

#include "engine/ui/minimap.hpp"
#include "engine/ui/vertical_layout.hpp"
#include "pk/end_rank_item.hpp"
#include "pk/pk_rank_item.hpp"
#include "pk/pk_ui.hpp"
#include "scenes/minimap_panel.hpp"
#include "scenes/ride_screen_parts.hpp"

namespace scenes {

using engine::Color;

namespace {
constexpr const char* kRankTemplate = "Prefabs/PK/RankItem";
constexpr const char* kEndRankTemplate = "Prefabs/PK/EndRankItem";
}

void addPkScreenTemplates(engine::World& w) {
    w.addTemplate(kRankTemplate, [](engine::World& world, engine::Object& root) {
        // The whole entry is the button that asks for that rider's view.
        auto& tap = root.add<engine::Button>();
        // The entry is 400 wide: the index takes 8 to 52, the avatar 58 to 104 and the name 114 to
        // 390, so widening one part means moving those after it.
        place(tap, {0.5f, 1, 0, 0, 400, 60, 0.5f, 1});
        tap.color = Color::rgb(0x1c3354, 0.85f);
        tap.operation = "showMeCamera";
        auto& e = root.add<pk::pkRankItem>();
        e.index = &label(world, root, "index", {0, 0.5f, 8, 0, 44, 50, 0, 0.5f}, "1", 30, kDimText);
        e.avatar = &image(world, root, "avatar", {0, 0.5f, 58, 0, 46, 46, 0, 0.5f}, "avatar");
        e.nickName = &lineLabel(world, root, "nickName", {0, 0.5f, 114, 0, 276, 50, 0, 0.5f}, "", 28, engine::TextAlign::Left);
    });
    w.addTemplate(kEndRankTemplate, [](engine::World& world, engine::Object& root) {
        auto& bg = root.add<engine::Image>();
        place(bg, {0.5f, 1, 0, 0, 760, 70, 0.5f, 1});
        bg.color = Color{1, 1, 1, 0.06f};
        auto& e = root.add<pk::endRankItem>();
        e.index = &label(world, root, "index", {0, 0.5f, 40, 0, 60, 56, 0, 0.5f}, "1", 34);
        e.avatar = &image(world, root, "avatar", {0, 0.5f, 112, 0, 54, 54, 0, 0.5f}, "avatar");
        e.nickName = &lineLabel(world, root, "nickName", {0, 0.5f, 186, 0, 330, 56, 0, 0.5f}, "", 32, engine::TextAlign::Left);
        e.spendTime = &lineLabel(world, root, "spendTime", {1, 0.5f, -40, 0, 180, 56, 1, 0.5f}, "00:00", 32, engine::TextAlign::Right);
    });
}

PkRaceScreen buildPkRaceScreen(engine::World& w) {
    PkRaceScreen out;
    auto& c = canvas(w, "Canvas");
    auto& ui = c.add<pk::pkUI>();
    out.controller = &ui;
    auto& elements = w.create("UIElements", &c);
    // Holds the riding widgets only. The notice, the results and the countdown hang from the
    // canvas itself, so switching this object off leaves them alone.
    out.UIElements = &elements;

    // Readings, top left.
    const Readings r = readingsPanel(w, elements, {});
    // The two member pointers pick the fields whose names differ between screens; the other
    // readings are assigned by fixed field names, which pkUI must declare for this to compile.
    holdReadings(ui, r, &pk::pkUI::secondText, &pk::pkUI::cadence);

    // Live ranking, top right: one entry per rider, ordered by checkpoints passed.
    auto& rank = panel(w, elements, "Ranking", {1, 1, -30, -30, 440, 420, 1, 1}, kPanelColour);
    label(w, rank, "title", {0.5f, 1, 0, -34, 400, 44, 0.5f, 0.5f}, "Ranking", 28, kDimText);
    auto& box = w.create("PlayerRankBox", &rank);
    box.add<engine::VerticalLayout>().spacing = 68;
    // Rows start 70 down, below the title. Stepping 68 from one row's top to the next, five
    // 60-high rows end at 70 + 4 * 68 + 60 = 402, inside the panel's 420.
    box.get<engine::VerticalLayout>()->top = -70;
    out.PlayerRankBox = &box;

    // Minimap, bottom left: the course, the start line's flag under the riders' markers.
    const MinimapPanel map = minimapPanel(w, elements, {0, 0, 30, 30, 340, 340, 0, 0});
    image(w, *map.icons, "LineIcon", {0.5f, 0.5f, 0, 0, 22, 22}, "flag");
    auto& riders = map.mapTexture->add<engine::Minimap>();
    riders.icons = map.icons;
    out.map = map.view;

    // Controls: back under the readings, mute and connection bottom right.
    bind(button(w, elements, "backBtn", {0, 1, 30, -350, 220, 64, 0, 1}, "Lobby", "", "backToLobby"), c);
    const TwoPictureButton mute = twoPictureButton(w, elements, "muteBtn", muteButtonPlace(), c, "bgMusicMute", "speaker", "speaker-off");
    ui.muteBtn = &mute.button->object();
    // unMute gets the speaker picture, which starts shown, and mute the hidden speaker-off one;
    // swapped, the controller would start with its pictures reversed.
    ui.unMute = mute.on;
    ui.mute = mute.off;
    auto& ble = bind(button(w, elements, "bleBtn", connectionButtonPlace(), "", "", "connectToBle"), c);
    image(w, ble.object(), "link", {0.5f, 0.5f, 0, 0, 44, 44}, "link");

    // The user's finish panel.
    auto& finish = panel(w, elements, "tipsPanel", {0.5f, 0.62f, 0, 0, 640, 120, 0.5f, 0.5f}, Color::rgb(0x0b3a1e, 0.9f));
    label(w, finish, "text", {0.5f, 0.5f, 0, 0, 600, 100, 0.5f, 0.5f}, "You finished! Waiting for the others", 34);
    finish.setActive(false);
    ui.tipsPanel = &finish;

    const Notice tips = notice(w, c);
    ui.Tips = tips.panel;
    ui.TipsContent = tips.text;

    // Results, once every rider has arrived.
    // The title stands clear above the first row, the rows clear above the button.
    auto& end = panel(w, c, "endRankPanel", {0.5f, 0.5f, 0, 0, 840, 680, 0.5f, 0.5f}, Color::rgb(0x0b1a2e, 0.97f));
    label(w, end, "title", {0.5f, 1, 0, -30, 700, 70}, "Results", 46);
    auto& endBox = w.create("endRankBox", &end);
    endBox.add<engine::VerticalLayout>().spacing = 80;
    // Five 70-high rows stepping 80 end at 130 + 4 * 80 + 70 = 520 of the panel's 680. The
    // button's top is 110 above the lower edge, which leaves 50 between them.
    endBox.get<engine::VerticalLayout>()->top = -130;
    bind(button(w, end, "endBackBtn", {0.5f, 0, 0, 40, 300, 70, 0.5f, 0}, "Back to the lobby", "", "backToLobby"), c);
    end.setActive(false);
    out.endRankPanel = &end;
    out.endRankBox = &endBox;

    // The countdown of a race the room owner starts.
    out.cutDown = &countdown(w, c, "cutDown");

    out.rankTemplate = w.loadTemplate(kRankTemplate);
    out.endRankTemplate = w.loadTemplate(kEndRankTemplate);
    return out;
}

} // namespace scenes
