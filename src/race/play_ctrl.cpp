/*
 * Runs one rider: registers it with movePlayer, keeps it upright, paces it after the user and
 * counts laps at the start trigger. When the user reaches the lap target, the screen's finish flag
 * goes up and GameOver runs; movePlayer's next ranking pass then shows the result. Pacing happens
 * only while movePlayer has started and knows the user's rider.
 */
#include "race/play_ctrl.hpp"

#include "engine/ui/minimap.hpp"
#include "engine/world/world.hpp"
#include "race/main_canvas.hpp"
#include "race/move_player.hpp"
#include "race/rider_speed.hpp"
#include "session/process_records.hpp"
#include "session/scene_facts.hpp"

namespace race {

void playCtrl::start() {
    scene = world().activeScene();
    const session::SceneFacts& facts = session::sceneFacts(scene);
    shouldRounds = facts.laps;
    if (facts.riderScale) object().setLocalScale({*facts.riderScale, *facts.riderScale, *facts.riderScale});
    auto* marker = object().get<engine::MinimapMarker>();
    movePlayer* mp = movePlayer::instance;
    if (!isPlayer) {
        npcLevel = world().random().range(0, 3);
        if (marker) { marker->on = true; marker->kind = 2; }
        if (mp) mp->NPC.push_back(&object());
    } else {
        if (mp) mp->playerObj = &object();
        if (marker) { marker->on = true; marker->kind = 1; }
    }
}

void playCtrl::update(float) {
    // Runs after the path follower has turned the rider along the path this frame.
    float yaw = engine::toEuler(object().rotation()).y;
    const std::string& device = session::ConfigP::deviceType;
    // The subtraction relies on the path follower writing a fresh rotation each frame, as when 270
    // becomes 90. Applied to its own result, it would turn the rider round on every frame.
    float turn = device == "bike" || device == "boat" ? yaw - 180 : yaw;
    object().setRotation(engine::fromEuler({0, turn, 0}));

    movePlayer* mp = movePlayer::instance;
    if (isPlayer || !mp || !mp->isStart || !mp->playerObj) return;
    float u = riderSpeed(mp->playerObj);
    auto& rnd = world().random();
    if (u == 0) {
        setRiderSpeed(&object(), rnd.range(0.0f, 2.5f));
        return;
    }
    // Counts frames, not seconds, so a new speed comes on every 51st frame. With the user at 12,
    // level 2 may draw 1.5 and ride at 13.5, while the other levels draw no more than 0. With the
    // user at 0.4, a draw of -0.9 makes the sum negative and the speed becomes 2.
    if (++second < 51) return;
    second = 0;
    float d = npcLevel == 2 ? rnd.range(-1.0f, 2.0f) : rnd.range(-1.0f, 0.0f);
    float v = u + d;
    if (v < 0) v = 2;
    setRiderSpeed(&object(), v);
}

void playCtrl::onTriggerEnter(engine::Object& other) {
    if (other.name != "beginPoint") return;
    ++rounds;
    if (isPlayer) {
        MainCanvas* screen = MainCanvas::Instance;
        // The test for equality fires on the target lap alone, and the flag keeps the finish from
        // being handled twice.
        if (rounds == shouldRounds && screen && !screen->isCompleteTheGame) {
            screen->isCompleteTheGame = true;
            GameOver();
        }
        return;
    }
    if (rounds == shouldRounds) {
        if (auto* marker = object().get<engine::MinimapMarker>()) marker->on = false;
        setRiderSpeed(&object(), 10);
    }
}

void playCtrl::GameOver() {
    setRiderSpeed(&object(), 10);
    if (auto* screen = MainCanvas::Instance) screen->cancelAll();
}

std::span<const engine::Operation> playCtrl::operations() const {
    static constexpr engine::Operation ops[] = {engine::op<&playCtrl::GameOver>("GameOver")};
    return ops;
}

std::span<const engine::Field> playCtrl::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&playCtrl::isPlayer>("isPlayer"), field<&playCtrl::rounds>("rounds"),
        field<&playCtrl::shouldRounds>("shouldRounds"), field<&playCtrl::npcLevel>("npcLevel"),
    };
    return fs;
}

} // namespace race
