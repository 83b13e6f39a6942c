/*
 * Turns each machine reading into texts on the ride screen, a corrected ride clock and the own
 * rider's speed. A reading counts only while the race flag is set and its text parses. The screen,
 * the ride controller and the own rider are looked up afresh through their Instance pointers, and
 * a missing one does not stop the steps for the others.
 */
#include "freeride/free_motion_move_player.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "session/process_records.hpp"
#include "session/telemetry.hpp"

#include <algorithm>

namespace freeride {

using session::RaceConfig;

void FreeMotionMovePlayer::start() { Instance = this; }

void FreeMotionMovePlayer::onDestroy() {
    // Only the registered holder clears the pointer, so a newer instance that started before this
    // one went keeps its place.
    if (Instance == this) Instance = nullptr;
}

void FreeMotionMovePlayer::obtainDataByBLE(std::string_view data) {
    if (!RaceConfig::raceIsStart) return;
    auto t = session::parseTelemetry(data);
    if (!t) return;
    // The speed as parsed and written back, at most 7 significant digits: 25.50 shows 25.5.
    const std::string speedText = engine::text::number7(t->speed);
    FreeMotionUICtrl* ui = FreeMotionUICtrl::Instance;
    if (ui) {
        session::TelemetryScreen s{ui->calorie, ui->distance, ui->Cadence, ui->heartRate, ui->heartRateValue,
                                   {ui->kmhUnit, ui->endKmhUnit}, {ui->kmUnit, ui->endKmUnit}, &ui->Turns,
                                   ui->countsPanel, ui->countsText, RaceConfig::GameModel == 1};
        session::applyCommonRules(*t, s);
        if (ui->playerSpeed) ui->playerSpeed->text = speedText;
    } else {
        session::applyCommonRules(*t, {});
    }
    // This has to come before the clock lines below: the first reading starts the own timer here,
    // and cancelTime can then stop it in favour of the machine's seconds. The other way round, the
    // timer would run beside the machine's count until the next reading.
    if (ui) ui->rideUnderWay();
    // A count of "0" leaves the own timer in charge of the clock.
    if (t->seconds != "0" && ui) {
        ui->cancelTime();
        ui->formatTime(t->seconds);
    }
    FreeMotionInit* init = FreeMotionInit::Instance;
    // A rider goes forward or stands: a negative reading stops it, as the others see it.
    const float v = std::max(session::plausibleSpeed(t->speed), 0.0f);
    if (init && init->Mycharacter)
        if (auto* pc = init->Mycharacter->get<FreeMotionPlayerCtrl>()) pc->setSpeed(v * session::Config::coefficientOfSpeed);
}

void FreeMotionMovePlayer::abortCountToOrvo(std::string_view) {
    auto* ui = FreeMotionUICtrl::Instance;
    if (!ui) return;
    if (ui->UiPanel) ui->UiPanel->setActive(false);
    ui->gameIsOver = true;
}

std::span<const engine::Operation> FreeMotionMovePlayer::operations() const {
    using engine::op;
    // The table is static because the returned span only points at it.
    static constexpr engine::Operation ops[] = {
        op<&FreeMotionMovePlayer::obtainDataByBLE>("obtainDataByBLE"),
        op<&FreeMotionMovePlayer::abortCountToOrvo>("abortCountToOrvo"),
        op<&FreeMotionMovePlayer::hideBLETipsPanel>("hideBLETipsPanel"),
    };
    return ops;
}

std::span<const engine::Field> FreeMotionMovePlayer::fields() const {
    static constexpr engine::Field fs[] = {
        {"selfSpeed", [](const engine::Behaviour&) {
             auto* init = FreeMotionInit::Instance;
             // Before the own rider exists the field reads 0; afterwards the value includes the
             // speed factor.
             auto* pc = init && init->Mycharacter ? init->Mycharacter->get<FreeMotionPlayerCtrl>() : nullptr;
             return engine::fieldText(pc ? pc->pathSpeed() : 0.0f);
         }},
    };
    return fs;
}

} // namespace freeride
