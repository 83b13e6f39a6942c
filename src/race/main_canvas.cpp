#include "race/main_canvas.hpp"

#include "audio/music_manager.hpp"
#include "engine/ui/published_fields.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "race/move_player.hpp"
#include "race/play_ctrl.hpp"
#include "race/race_clock.hpp"
#include "race/ride_screen.hpp"
#include "race/rider_tag.hpp"
#include "session/app_to_orvo.hpp"
#include "session/process_records.hpp"
#include "session/scene_facts.hpp"
#include "web/avatar.hpp"

#include <limits>

namespace race {

using session::ConfigP;

namespace {
// These two colours also serve as markers: rowsText finds the user's row by comparing the label
// colour with them. A row coloured with any other value would lose its "*" in the published
// rankings.
const engine::Color kUserLive{0.3529412f, 0.7490196f, 0.34509805f, 1};
const engine::Color kUserFinal{1, 0, 0, 1};
const engine::Color kWhite{1, 1, 1, 1};

void setActive(engine::Object* o, bool on) { if (o) o->setActive(on); }
void setText(engine::Label* l, const std::string& t) { if (l) l->text = t; }

// A missing rider, or one without a playCtrl, counts as somebody else, so its row stays white.
bool isUserRider(const engine::Object* rider) {
    auto* pc = rider ? rider->get<playCtrl>() : nullptr;
    return pc && pc->isPlayer;
}

void arrows(bool on) { if (auto* mm = audio::MusicManager::Instance) mm->setArrowActive(on); }
}

void MainCanvas::awake() { Instance = this; }

void MainCanvas::onDestroy() {
    // Only the registered screen clears the pointer; one that has been replaced must leave its
    // successor in place.
    if (Instance == this) Instance = nullptr;
    // Leaving the race's scene ends the ride; a module that stops mid-ride keeps the journal.
    if (!world().closing()) journal_.discard(world());
}

void MainCanvas::start() {
    if (ConfigP::isVRModel) setActive(recenterBtn, true);
    if (auto* b = session::AppToOrvo::Instance) b->tellMeBleState();
}

// The machine state is shown again on every frame, so a change appears without an event having to
// reach this screen.
void MainCanvas::update(float) { showMachineState(abdle, disble); }

// ---------------------------------------------------------------- clocks and samples

void MainCanvas::beginTimeing() {
    // Any running timer is cancelled first, so two never count together. The counters are not
    // reset, so a restarted clock goes on from where it stood.
    cancelTime();
    clockTimer_ = repeat(0, 1, [this] { changeTime(); });
}

void MainCanvas::changeTime() {
    // The labels get the text prepared by the previous tick, so the display trails totalSecond by
    // one second while the own clock runs.
    setText(time, hourPart + ":" + minPart);
    setText(secondText, secondPart);
    ++SecondPart;
    ++totalSecond;
    if (SecondPart == 60) {
        SecondPart = 0;
        ++MinPart;
    }
    secondPart = engine::text::twoDigits(SecondPart);
    // MinPart is not wrapped here, unlike SecondPart: it holds all minutes of the ride. After 3725
    // seconds it is 62, which shows as 62 % 60 = 02 with HourPart 62 / 60 = 1. The record panel is
    // given this same MinPart, so wrapping it would lose the hours there.
    minPart = engine::text::twoDigits(MinPart % 60);
    HourPart = MinPart / 60;
    hourPart = engine::text::twoDigits(HourPart);
    addDetailSportData(totalSecond);
}

void MainCanvas::cancelTime() {
    // The own clock is the screen's only repeat; the finish cancels every repeat of the screen.
    cancelAll();
    clockTimer_ = 0;
}

void MainCanvas::formatTime(std::string_view _second) {
    auto v = engine::text::parseInt(_second);
    // The range is tested on the wide value before the cast, because a number beyond 32 bits would
    // otherwise turn into a different time without notice. A rejected value leaves the clock and
    // the samples as they were.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        throw std::invalid_argument("machine seconds '" + std::string(_second) + "' are not a whole number within 32 bits");
    totalSecond = int(*v);
    addDetailSportData(totalSecond);
    // Whole minutes again, as in changeTime: 3725 gives 62 and 5. The counters follow the
    // machine's time so that the record panel, which reads them, agrees with it.
    MinPart = totalSecond / 60;
    SecondPart = totalSecond % 60;
    ClockText c = clockText(totalSecond);
    setText(secondText, c.seconds);
    setText(time, c.hours + ":" + c.minutes);
}

void MainCanvas::addDetailSportData(int second) {
    if (takeTenSecondSample(second, tenSecondFlag, PaceList, RpmList, playerSpeed, cadence)) {
        fillSportRecord(journalRecord_, web::RideKind::TrackRace, {StartTime, distance, calorie, totalSecond, Turns, PaceList, RpmList});
        journal_.keep(world(), web::RideKind::TrackRace, journalRecord_);
    }
}

// ---------------------------------------------------------------- rankings

void MainCanvas::changeRank(const std::vector<session::RankingClass*>& list) {
    engine::Label* rows[5] = {firstPlayer, secondPlayer, thirdPlayer, fourthPlayer, fifthPlayer};
    // The screen has five rows: riders beyond the fifth are left out, and with a shorter list the
    // remaining rows keep their earlier text.
    for (std::size_t i = 0; i < 5 && i < list.size(); ++i) {
        if (!rows[i]) continue;
        rows[i]->text = nameTagOf(list[i]->player);
        // White is set explicitly because places change during the race, and a row that showed the
        // user before must lose the highlight.
        rows[i]->color = isUserRider(list[i]->player) ? kUserLive : kWhite;
    }
}

void MainCanvas::gameEndRank(const std::vector<session::RankingClass*>& list) {
    engine::Label* rows[5] = {endPanelFirstPlayer, endPanelSecondPlayer, endPanelThirdPlayer, endPanelFourthPlayer, endPanelFifthPlayer};
    for (std::size_t i = 0; i < 5 && i < list.size(); ++i) {
        if (!rows[i]) continue;
        rows[i]->text = nameTagOf(list[i]->player);
        // The final table marks the user in a different colour from the live one, and the
        // "finalRanking" field looks for exactly this constant.
        rows[i]->color = isUserRider(list[i]->player) ? kUserFinal : kWhite;
    }
}

void MainCanvas::showGameEndPank() {
    // One end panel at a time: after a confirmed exit the record panel stays alone, even when the
    // rider rolls over the line later.
    if (endRecordPanel && endRecordPanel->activeSelf()) return;
    setActive(endPanelRank, true);
}

void MainCanvas::hideAllElements() {
    setActive(UIElements, false);
    arrows(false);
}

void MainCanvas::showSignalToast() {
    // Ends the ride on screen: the riding elements and arrows disappear, and the own timer stops,
    // so it adds no more samples.
    signalBreak = true;
    hideAllElements();
    cancelTime();
}

// ---------------------------------------------------------------- record panel

// A distance label that holds no number (a machine that sent none) means no record can be formed;
// leaving and the way back to the host must still work.
bool MainCanvas::recordPossible() const {
    // False when the label is missing as well as when the ride is not worth uploading; exitScence
    // tells these cases from an unreadable number with a separate check.
    return distance && web::worthUploading(web::RideKind::TrackRace, distance->text, session::ConfigP::accountId);
}

void MainCanvas::logNoRecord() const {
    world().log().error("no sport record: the distance label '" + (distance ? distance->text : std::string()) +
                        "' is not a number");
}

void MainCanvas::fillRecordLabels() {
    arrows(false);
    // MinPart and SecondPart are passed along with the time label, so the clock should be stopped
    // before this call, as exitScence does, to keep the panel and the record on the same second.
    fillRecordPanel({recordTime, recordSpeed, recordCalorie, recordDistance}, time, calorie, distance, MinPart, SecondPart);
}

void MainCanvas::showRecordPanal() {
    createRankPlayerAvator(endPanelPlayerAvatar, ConfigP::avatar);
    setText(endPanelPlayerName, ConfigP::nickName);
    fillRecordLabels();
    setActive(endRecordPanel, true);
    // The ranking is hidden here, and showGameEndPank refuses to open it while the record panel is
    // active, so the two do not overlap in either order.
    setActive(endPanelRank, false);
    // The panel is already visible at this point; a distance without a number only prevents the
    // upload and is logged.
    if (!shownNumber(distance)) return logNoRecord();
    if (web::postSportData(world(), sportRecord())) ++uploads;
}

// Shows the same figures as showRecordPanal but sets no name or avatar, uploads nothing and leaves
// the ranking panel as it is.
void MainCanvas::coachShowRecordPanal() {
    fillRecordLabels();
    setActive(endRecordPanel, true);
}

// ---------------------------------------------------------------- exit and return

void MainCanvas::showExitGame() { askToExit(exitGameToast, toastTitle, recordPossible()); }

void MainCanvas::hideExitGame() { keepRiding(exitGameToast); }

void MainCanvas::exitScence() {
    if (!recordPossible()) {
        // recordPossible is also false for a readable distance that is not worth uploading, so
        // only a distance without a number is logged as an error.
        if (!shownNumber(distance)) logNoRecord();
        goBackToApp();
        return;
    }
    signalBreak = true;
    // The clock stops before the record is built, so the time on the panel and the time uploaded
    // are the same.
    cancelTime();
    hideAllElements();
    setActive(exitGameToast, false);
    showRecordPanal();
}

void MainCanvas::goBackToApp() {
    journal_.discard(world());   // a record, if any, was uploaded before
    if (auto* mm = audio::MusicManager::Instance) mm->stopPlayMusic();
    // Outside VR the host app is told to take over; in VR the program stays in charge and loads
    // its own scene.
    if (!ConfigP::isVRModel) {
        if (auto* b = session::AppToOrvo::Instance) b->tellAppBack();
    } else {
        world().loadScene("loading");
    }
}

void MainCanvas::goHomePage() {
    if (auto* mm = audio::MusicManager::Instance) mm->stopPlayMusic();
}

// ---------------------------------------------------------------- view, music, connection

void MainCanvas::changeAngle() {
    movePlayer* mp = movePlayer::instance;
    // Before the start the tap is ignored altogether, so cameraType does not flip without the view
    // changing.
    if (!mp || !mp->isStart) return;
    cameraType = cameraType == "0" ? "1" : "0";
    engine::Object* cam = mp->playerCamera;
    if (!cam) return;
    // The boat scene is checked before the device type, so it uses the boat positions whatever
    // machine is connected.
    bool boat = session::sceneFacts(ConfigP::loadSceneName).camera == session::TrackCamera::Boat;
    bool near = cameraType == "1";
    engine::Vec3 pos;
    float yaw;
    if (boat) {
        // Positions are relative to the camera's parent. In a boat a first tap turns "0" into "1"
        // and gives the near view at height 0.48 with yaw 0; the next tap gives the far view at z
        // 5.83 with yaw 180, turned to look back along the axis.
        pos = near ? engine::Vec3{-0.031f, 0.48f, 0.04f} : engine::Vec3{0, 0.989f, 5.83f};
        yaw = near ? 0 : 180;
    } else if (ConfigP::deviceType == "running") {
        // Both running views keep yaw 0, because the camera sits at negative z in each of them and
        // only its distance and height change.
        pos = near ? engine::Vec3{0, 2.07f, -0.16f} : engine::Vec3{0, 2.8f, -5.8f};
        yaw = 0;
    } else {
        pos = near ? engine::Vec3{0, 1.46f, -1} : engine::Vec3{-0.05f, 2.18f, 4.77f};
        yaw = 180;
    }
    cam->setLocalPosition(pos);
    cam->setLocalRotation(engine::fromEuler({0, yaw, 0}));
}

void MainCanvas::coverCameraPosition(engine::Object* camera) {
    // Only the rotation is reset; the position chosen by changeAngle stays.
    if (camera) camera->setLocalRotation({});
}

void MainCanvas::coverPlayerCamera() {
    coverCameraPosition(movePlayer::instance ? movePlayer::instance->playerCamera : nullptr);
}

void MainCanvas::bgMusicMute() { toggleMusic(mute, unMute); }

// connectMachine runs first, and the text it returns becomes the tip.
void MainCanvas::connectToBle() { startTask(showBleTips(connectMachine())); }

engine::Task MainCanvas::showBleTips(std::string tips) { return showTip(Tips, TipsContent, std::move(tips)); }

// ---------------------------------------------------------------- the record

void MainCanvas::createRankPlayerAvator(engine::Image* g, const std::string& url) { web::requestAvatar(world(), g, url); }

web::SportRecord MainCanvas::sportRecord() const {
    // Built from the current labels, total and lists, so it must be called while they still hold
    // the ride's values; journal and upload share it.
    return sportRecordOf(web::RideKind::TrackRace, {StartTime, distance, calorie, totalSecond, Turns, PaceList, RpmList});
}

// ---------------------------------------------------------------- names

std::span<const engine::Operation> MainCanvas::operations() const {
    using engine::op;
    // "coverCameraPosition" is bound to coverPlayerCamera, which finds the camera itself, because
    // a call by name has no camera object to pass. The names are what callers look up and must
    // stay stable.
    static constexpr engine::Operation ops[] = {
        op<&MainCanvas::beginTimeing>("beginTimeing"),
        op<&MainCanvas::changeTime>("changeTime"),
        op<&MainCanvas::cancelTime>("cancelTime"),
        op<&MainCanvas::formatTime>("formatTime"),
        op<&MainCanvas::showGameEndPank>("showGameEndPank"),
        op<&MainCanvas::hideAllElements>("hideAllElements"),
        op<&MainCanvas::showSignalToast>("showSignalToast"),
        op<&MainCanvas::showRecordPanal>("showRecordPanal"),
        op<&MainCanvas::coachShowRecordPanal>("coachShowRecordPanal"),
        op<&MainCanvas::showExitGame>("showExitGame"),
        op<&MainCanvas::hideExitGame>("hideExitGame"),
        op<&MainCanvas::exitScence>("exitScence"),
        op<&MainCanvas::goBackToApp>("goBackToApp"),
        op<&MainCanvas::goHomePage>("goHomePage"),
        op<&MainCanvas::changeAngle>("changeAngle"),
        op<&MainCanvas::coverPlayerCamera>("coverCameraPosition"),
        op<&MainCanvas::bgMusicMute>("bgMusicMute"),
        op<&MainCanvas::connectToBle>("connectToBle"),
    };
    return ops;
}

static std::string labelText(const engine::Label* l) { return l ? l->text : ""; }
// Ranking rows as "name,name*,...", the user's row (drawn in `userColor`) marked with "*".
static std::string rowsText(std::initializer_list<const engine::Label*> rows, engine::Color userColor) {
    // A missing label gives an empty text instead of being skipped, so an item's position in the
    // list still tells its rank.
    return engine::text::join(rows, [&](const engine::Label* l) { return labelText(l) + (l && l->color == userColor ? "*" : ""); });
}

std::span<const engine::Field> MainCanvas::fields() const {
    using engine::field;
    using engine::labelField;
    using engine::listField;
    using engine::shownField;
    using B = const engine::Behaviour&;
    // The table is static because the span returned refers to it after the call ends; the readers
    // take the screen as a parameter and so capture nothing.
    static constexpr engine::Field fs[] = {
        field<&MainCanvas::isCompleteTheGame>("isCompleteTheGame"),
        field<&MainCanvas::signalBreak>("signalBreak"),
        field<&MainCanvas::totalSecond>("totalSecond"),
        field<&MainCanvas::MinPart>("MinPart"),
        field<&MainCanvas::SecondPart>("SecondPart"),
        field<&MainCanvas::StartTime>("StartTime"),
        field<&MainCanvas::Turns>("Turns"),
        field<&MainCanvas::cameraType>("cameraType"),
        field<&MainCanvas::uploads>("uploads"),
        labelField<&MainCanvas::time>("time"),
        labelField<&MainCanvas::secondText>("secondText"),
        {"clock", [](B b) { auto& m = static_cast<const MainCanvas&>(b); return labelText(m.time) + " " + labelText(m.secondText); }},
        labelField<&MainCanvas::playerSpeed>("playerSpeed"),
        labelField<&MainCanvas::distance>("distance"),
        labelField<&MainCanvas::calorie>("calorie"),
        labelField<&MainCanvas::cadence>("cadence"),
        labelField<&MainCanvas::kmUnit>("kmUnit"),
        labelField<&MainCanvas::toastTitle>("toastTitle"),
        labelField<&MainCanvas::TipsContent>("TipsContent"),
        labelField<&MainCanvas::recordSpeed>("recordSpeed"),
        labelField<&MainCanvas::recordTime>("recordTime"),
        labelField<&MainCanvas::recordDistance>("recordDistance"),
        listField<&MainCanvas::PaceList>("PaceList"),
        listField<&MainCanvas::RpmList>("RpmList"),
        {"liveRanking", [](B b) {
             auto& m = static_cast<const MainCanvas&>(b);
             // The rows are read back from the labels, so the field reports what the screen shows
             // and not the list last passed to changeRank.
             return rowsText({m.firstPlayer, m.secondPlayer, m.thirdPlayer, m.fourthPlayer, m.fifthPlayer}, kUserLive);
         }},
        {"finalRanking", [](B b) {
             auto& m = static_cast<const MainCanvas&>(b);
             return rowsText({m.endPanelFirstPlayer, m.endPanelSecondPlayer, m.endPanelThirdPlayer, m.endPanelFourthPlayer,
                              m.endPanelFifthPlayer}, kUserFinal);
         }},
        shownField<&MainCanvas::endPanelRank>("endPanelRank"),
        shownField<&MainCanvas::endRecordPanel>("endRecordPanel"),
        shownField<&MainCanvas::exitGameToast>("exitGameToast"),
        shownField<&MainCanvas::UIElements>("UIElements"),
    };
    return fs;
}

} // namespace race
