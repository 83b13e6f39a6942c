/*
 * Registers two templates that other code can load by name: a receiver object and a music player
 * with its own canvas. The music template also carries the resistance panel. Its buttons name
 * their receiver and operation as text, while the minus and plus controls carry a flag in a
 * ButtonPressed component. Whatever should appear only later starts inactive.
 */
#include "scenes/holder_templates.hpp"

#include "audio/button_pressed.hpp"
#include "engine/audio/music_player.hpp"
#include "scenes/screen_kit.hpp"
#include "session/app_to_orvo.hpp"

namespace scenes {

using engine::Color;

static void musicPlayer(engine::World& w, engine::Object& root) {
    root.add<engine::AudioListener>();
    root.add<engine::MusicPlayer>();
    root.add<engine::Canvas>().sortOrder = 10;

    // The music panel hides below the bottom edge and slides up by 440 when the arrow is tapped.
    auto& musicPanel = panel(w, root, "Panel", {1, 0, -40, 0, 420, 200, 1, 0.5f}, Color::rgb(0x0b1a2e, 0.85f));
    // The panel is 200 high and held at mid-height, so a centre 220 below the edge leaves its top
    // 120 below it. Sliding up by 440 puts the centre 220 above the edge.
    musicPanel.setLocalPosition({0, -220, 0});
    label(w, musicPanel, "songTitle", {0.5f, 0.75f, 0, 0, 400, 50, 0.5f, 0.5f}, "Music", 28);
    button(w, musicPanel, "preSong", {0.25f, 0.3f, 0, 0, 150, 70, 0.5f, 0.5f}, "<<", "MusicManager", "preSong").object().setActive(false);
    button(w, musicPanel, "nextSong", {0.75f, 0.3f, 0, 0, 150, 70, 0.5f, 0.5f}, ">>", "MusicManager", "nextSong").object().setActive(false);

    auto& arrowBtn = button(w, root, "ArrowButton", {1, 0, -230, 20, 90, 60}, "", "MusicManager", "onArrowClick");
    auto& arrow = image(w, arrowBtn.object(), "Arrow", {0.5f, 0.5f, 0, 0, 48, 48}, "arrow");
    arrow.object().setLocalRotation(engine::fromEuler({0, 0, 90}));

    // Resistance panel: shown by telemetry that carries a resistance reading.
    auto& drag = panel(w, root, "DragPanel", {1, 0.5f, -30, -60, 230, 260, 1, 0.5f}, Color::rgb(0x0b1a2e, 0.85f));
    drag.setActive(false);
    label(w, drag, "title", {0.5f, 0.88f, 0, 0, 220, 40, 0.5f, 0.5f}, "Resistance", 24);
    label(w, drag, "dragValue", {0.5f, 0.6f, 0, 0, 220, 80, 0.5f, 0.5f}, "0", 56);
    auto& ctrl = w.create("dragCtrl", &drag);
    // Both dragCtrl and the panel around it start inactive, so the minus and plus buttons show
    // only once both have been activated.
    ctrl.setActive(false);
    // The flag serves as both the button's value and its caption. On the 230 wide panel the
    // centres fall at 57.5 and 172.5, leaving 25 between the two 90 wide buttons.
    for (auto [name, flag, x] : {std::tuple{"minus", "-", 0.25f}, std::tuple{"plus", "+", 0.75f}}) {
        auto& o = w.create(name, &ctrl);
        auto& b = o.add<audio::ButtonPressed>();
        place(b, {x, 0.2f, 0, 0, 90, 70, 0.5f, 0.5f});
        b.btnFlag = flag;
        label(w, o, "Text", {0.5f, 0.5f, 0, 0, 90, 70}, flag, 40);
    }
}

void addHolderTemplates(engine::World& w) {
    w.addTemplate("Prefabs/FlutterManager", [](engine::World& world, engine::Object& root) {
        world.create("AppToOrvo", &root).add<session::AppToOrvo>();
    });
    w.addTemplate("Prefabs/MusicPlayer", musicPlayer);
}

} // namespace scenes
