/*
 * Runs the ride screen from the first machine reading to the return to the lobby: clock, samples,
 * pace riders at set moments, camera views and the closing record. Time advances either by the own
 * timer or by the machine's seconds, and both ways lead through the same sampling and pace rider
 * steps. Samples also refresh a journal of the ride, which is discarded when the ride is left. An
 * ordinary end goes from showExitGame to exitRace, which takes effect once, and then to
 * goBackToLobby.
 */
#include "freeride/free_motion_ui_ctrl.hpp"

#include "audio/music_manager.hpp"
#include "engine/ui/pointer_input.hpp"
#include "engine/ui/published_fields.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/shown_distance.hpp"
#include "race/race_init.hpp"
#include "race/ride_screen.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/app_to_orvo.hpp"
#include "session/process_records.hpp"
#include "web/avatar.hpp"
#include "web/sport_record.hpp"

namespace freeride {

using session::ConfigP;
using session::RaceConfig;

namespace {
// Scene references may be unset, so these helpers accept null and do nothing; the methods below
// rely on that and call them unchecked.
void setActive(engine::Object* o, bool on) { if (o) o->setActive(on); }
void setText(engine::Label* l, const std::string& t) { if (l) l->text = t; }
void arrows(bool on) { if (auto* mm = audio::MusicManager::Instance) mm->setArrowActive(on); }
void closeRoom() { if (auto* link = room::RaceSocketCtrl::Instance) link->close(); }
}

void FreeMotionUICtrl::awake() {
    // Registered twice: as this class for the free ride's own code, and as the screen target for
    // code that knows only that interface. onDestroy clears each pointer separately, and only if
    // it still names this object.
    Instance = this;
    FreeRideScreenTarget::Instance = this;
}

void FreeMotionUICtrl::onDestroy() {
    if (Instance == this) Instance = nullptr;
    if (FreeRideScreenTarget::Instance == this) FreeRideScreenTarget::Instance = nullptr;
    // Leaving the ride's scene ends the ride; a module that stops mid-ride keeps the journal.
    if (!world().closing()) journal_.discard(world());
}

void FreeMotionUICtrl::start() {
    // Presses from before this screen are taken as seen, so the first update does not mistake them
    // for a tap.
    pressesSeen_ = world().service<engine::PointerInput>().screenPresses();
    if (auto* b = session::AppToOrvo::Instance) b->tellMeBleState();
    roomWaitTimer_ = repeat(kRoomWaitNotice, 1, [this] { showRoomWait(); });
}

void FreeMotionUICtrl::rideUnderWay() {
    // StartTime doubles as the mark that the ride has begun. Every reading calls this, but only
    // the first sets the start and the clock going.
    if (!StartTime.empty()) return;
    StartTime = race::Init::obtainDateNow();
    beginTimeing();
}

// Once a second while the room keeps the rider waiting: the notice stays up (another tip may
// take the panel for a moment; the next second puts the notice back), and goes with the start.
void FreeMotionUICtrl::showRoomWait() {
    const bool started = FreeMotionInit::Instance && FreeMotionInit::Instance->rideStarted();
    if (!started) {
        // Only a hidden panel is taken, so a tip that is on show is not overwritten.
        if (Tips && !Tips->activeSelf()) {
            setActive(Tips, true);
            setText(TipsContent, kRoomWaitText);
            if (!roomWaitLogged_) world().log().log("the room has not answered yet; the rider is told so and the link goes on asking");
            roomWaitLogged_ = true;
        }
        return;
    }
    if (roomWaitTimer_) cancelTimer(roomWaitTimer_);
    roomWaitTimer_ = 0;
    // The panel is closed only while it still carries this notice; a different tip that has taken
    // it over stays up.
    if (TipsContent && TipsContent->text == kRoomWaitText) {
        setActive(Tips, false);
        setText(TipsContent, "");
    }
}

void FreeMotionUICtrl::update(float) {
    race::showMachineState(abdle, disble);
    std::uint64_t presses = world().service<engine::PointerInput>().screenPresses();
    // The running count is compared, so several presses between two updates act as a single tap.
    if (presses != pressesSeen_) {
        pressesSeen_ = presses;
        tapScreen();
    }
}

void FreeMotionUICtrl::tapScreen() {
    // The flag holds what the next tap will do, not what is on show: when true, the tap brings the
    // rank panel, both buttons and the arrows back, and when false it hides them. It flips after
    // use, so taps alternate.
    setActive(rankPanel, rankPanelIsOut);
    setActive(bleStateBtn, rankPanelIsOut);
    setActive(changeAngleBtn, rankPanelIsOut);
    arrows(rankPanelIsOut);
    rankPanelIsOut = !rankPanelIsOut;
}

// ---------------------------------------------------------------- clocks, samples, pace riders

void FreeMotionUICtrl::beginTimeing() {
    // cancelTime leaves timeBegin set, so during the ride a further call does not restart a clock
    // that the machine's count has replaced.
    if (timeBegin) return;
    timeBegin = true;
    // The first tick comes a tenth of a second after the start and the rest follow a second apart,
    // so the clock shows its first second almost at once.
    clockTimer_ = repeat(0.1, 1, [this] { tick(); });
}

void FreeMotionUICtrl::cancelTime() {
    // This runs for each reading that carries a count, so finding no timer is the usual case.
    // Resetting the handle keeps a timer from being cancelled twice.
    if (clockTimer_) cancelTimer(clockTimer_);
    clockTimer_ = 0;
}

void FreeMotionUICtrl::tick() {
    // The total goes up before the sample is taken, because a record kept by the journal includes
    // it.
    ++timeSpend;
    ++second;
    sample(timeSpend);
    // The shown parts are carried by hand beside the total: one tick after 0:59:59, second and
    // minute are 0 and hour is 1.
    if (second == 60) {
        second = 0;
        ++minute;
        if (minute == 60) {
            minute = 0;
            ++hour;
        }
    }
    setText(secondTime, engine::text::twoDigits(second));
    minPart = engine::text::twoDigits(minute);
    hourPart = engine::text::twoDigits(hour);
    setText(time, hourPart + ":" + minPart);
    paceRiderMoment(timeSpend);
}

void FreeMotionUICtrl::formatTime(std::string_view s) {
    // Text that is not a whole number, a negative count and anything above a hundred years of
    // seconds throw here, before any clock state has changed.
    auto v = engine::text::parseInt(s);
    if (!v || *v < 0 || *v > 100LL * 365 * 24 * 3600)
        throw std::invalid_argument("machine seconds '" + std::string(s) + "' are not a whole number of a ride");
    timeSpend = int(*v);
    sample(timeSpend);
    // All three parts are derived from the total, so whatever the own timer had counted is
    // replaced. For 3725 seconds the hour is 1, the minute 125 / 60 = 2 and the second 5.
    hour = timeSpend / 3600;
    minute = (timeSpend % 3600) / 60;
    second = timeSpend % 60;
    setText(secondTime, engine::text::twoDigits(second));
    minPart = engine::text::twoDigits(minute);
    hourPart = engine::text::twoDigits(hour);
    setText(time, hourPart + ":" + minPart);
    paceRiderMoment(timeSpend);
}

void FreeMotionUICtrl::sample(int t) {
    // When a sample is reported, the whole record so far goes to the journal, not just the new
    // values. A module stopped mid-ride therefore leaves the ride as it stood at its last sample.
    if (race::takeTenSecondSample(t, tenSecondFlag, PaceList, RpmList, playerSpeed, Cadence))
        journal_.keep(world(), web::RideKind::FreeRide, sportRecord());
}

void FreeMotionUICtrl::paceRiderMoment(int t) {
    auto* init = FreeMotionInit::Instance;
    if (!init) return;
    // Moments are matched to the exact second of the ride: 0:15 first, then 5:54, 10:12, 15:20 and
    // 15:31, which pass a different index.
    if (t == 15) init->beginCreateNpc(2, 0);
    else if (t == 354 || t == 612 || t == 920 || t == 931) init->beginCreateNpc(3, 0);
}

// ---------------------------------------------------------------- view, music, chat, connection

void FreeMotionUICtrl::changeAngle() {
    auto* init = FreeMotionInit::Instance;
    engine::Object* cam = init && init->Mycharacter ? init->Mycharacter->findChild("Camera") : nullptr;
    if (!cam) return;
    struct View { engine::Vec3 pos; float yaw; };
    // cameraType names the view this call will set, "0" for near and "1" for far, and is switched
    // at the end. An unknown game model returns before that, so camera and cameraType stay in
    // step.
    const bool near = cameraType == "0";
    View v;
    switch (RaceConfig::GameModel) {
    case 0: v = near ? View{{0, 1.46f, -1}, 180} : View{{-0.05f, 2.18f, 4.77f}, 180}; break;
    case 1: v = near ? View{{-0.031f, 0.48f, 0.04f}, 0} : View{{0, 0.989f, 5.83f}, 180}; break;
    case 2: v = near ? View{{-0.08f, 1.46f, 0.73f}, 0} : View{{0, 2.8f, -5.8f}, 0}; break;
    default: return;
    }
    // Position and turn are relative to the rider, so the view travels along with it.
    cam->setLocalPosition(v.pos);
    cam->setLocalRotation(engine::fromEuler({0, v.yaw, 0}));
    cameraType = near ? "1" : "0";
}

void FreeMotionUICtrl::bgMusicMute() { race::toggleMusic(mute, unMute); }

void FreeMotionUICtrl::tagDmBtn() {
    // The flag flips first and the sprites follow it, so exactly one of the two is on show after a
    // press.
    dmIsClosedFlag = !dmIsClosedFlag;
    setActive(dmCloseSprite, dmIsClosedFlag);
    setActive(dmOpenSprite, !dmIsClosedFlag);
}

// connectMachine is called first and its result is what the tip displays. The tip shares its panel
// with the room notice, which is why showRoomWait compares the text before closing it.
void FreeMotionUICtrl::connectToBle() { startTask(race::showTip(Tips, TipsContent, race::connectMachine())); }

// ---------------------------------------------------------------- exit, record, way back

float FreeMotionUICtrl::distanceValue() const {
    // Only the number at the front is read, so a unit written after it does no harm.
    if (auto v = distance ? leadingNumber(distance->text) : std::nullopt) return float(*v);
    // Nothing sensible can be saved from it: the ride counts as too short.
    world().log().error("the distance label '" + (distance ? distance->text : std::string()) + "' is not a number");
    return 0;
}

// The 0.5 here decides which question the rider is asked, and exitRace uses the same limit to
// decide whether the ride is kept. Change both together, or the answer will not match the outcome.
void FreeMotionUICtrl::showExitGame() { race::askToExit(exitGameToast, toastTitle, distanceValue() >= 0.5f); }

void FreeMotionUICtrl::hideExitGame() { race::keepRiding(exitGameToast); }

void FreeMotionUICtrl::exitRace() {
    // A second confirmation (a double tap, a repeated host call) must not upload the ride twice.
    if (ended_) return;
    // Set before any other step, so a repeated call returns at the check above even if it arrives
    // while this one is still at work.
    ended_ = true;
    setActive(UiPanel, false);
    setActive(exitGameToast, false);
    arrows(false);
    if (auto* mm = audio::MusicManager::Instance) mm->hideResistancePanel();
    setActive(endRecordPanel, true);
    timeBegin = false;
    // Hours are folded into the minutes for the panel: a ride of 1:05:30 is passed as 65 minutes
    // and 30 seconds.
    race::fillRecordPanel({recordTime, recordSpeed, recordCalorie, recordDistance}, time, calorie, distance,
                          hour * 60 + minute, second);
    setText(recordNickName, ConfigP::nickName);
    web::requestAvatar(world(), recordAvatar, ConfigP::avatar);
    const bool keep = distanceValue() >= 0.5f;
    gameIsOver = true;
    closeRoom();
    if (!keep) return journal_.discard(world());   // the exit question said it is not kept
    // uploads goes up only when the post reports success. The journal is not discarded here; that
    // happens on the way to the lobby or when the scene is left.
    if (web::postSportData(world(), sportRecord())) ++uploads;
}

web::SportRecord FreeMotionUICtrl::sportRecord() const {
    // The journal and the upload both use this builder, so a kept record has the same form as a
    // posted one. The distance is cut to its leading number when something follows it, "5.2 km"
    // becoming "5.2"; a text without a leading number stays whole.
    web::SportRecord r = race::sportRecordOf(web::RideKind::FreeRide, {StartTime, distance, calorie, timeSpend, Turns, PaceList, RpmList});
    // The service stores a number of kilometres or miles, not the machine's unit after it.
    if (auto n = leadingNumberText(r.shownDistance); !n.empty() && n.size() != r.shownDistance.size()) r.shownDistance = std::string(n);
    // StartTime is still empty when no reading has come in, for instance when the rider leaves at
    // once.
    if (r.startTime.empty()) r.startTime = race::Init::obtainDateNow();   // never a record the service refuses
    return r;
}

void FreeMotionUICtrl::goBackToLobby() {
    journal_.discard(world());   // a record, if any, was uploaded before
    // Arrows and room link are dealt with here as well as in exitRace, because this can be called
    // without the closing record having been shown. The app is told last, once music and link have
    // been stopped.
    arrows(false);
    if (auto* mm = audio::MusicManager::Instance) mm->stopPlayMusic();
    closeRoom();
    if (auto* b = session::AppToOrvo::Instance) b->tellAppBack();
}

// ---------------------------------------------------------------- names

std::span<const engine::Operation> FreeMotionUICtrl::operations() const {
    using engine::op;
    // The quoted names are the ones callers use, so a method can be renamed as long as its text
    // stays.
    static constexpr engine::Operation ops[] = {
        op<&FreeMotionUICtrl::beginTimeing>("beginTimeing"),
        op<&FreeMotionUICtrl::cancelTime>("cancelTime"),
        op<&FreeMotionUICtrl::formatTime>("formatTime"),
        op<&FreeMotionUICtrl::changeAngle>("changeAngle"),
        op<&FreeMotionUICtrl::bgMusicMute>("bgMusicMute"),
        op<&FreeMotionUICtrl::tagDmBtn>("tagDmBtn"),
        op<&FreeMotionUICtrl::connectToBle>("connectToBle"),
        op<&FreeMotionUICtrl::showExitGame>("showExitGame"),
        op<&FreeMotionUICtrl::hideExitGame>("hideExitGame"),
        op<&FreeMotionUICtrl::showEndRecord>("showEndRecord"),
        op<&FreeMotionUICtrl::exitRace>("exitRace"),
        op<&FreeMotionUICtrl::goBackToLobby>("goBackToLobby"),
        op<&FreeMotionUICtrl::tapScreen>("tapScreen"),
    };
    return ops;
}

std::span<const engine::Field> FreeMotionUICtrl::fields() const {
    using engine::field;
    using engine::labelField;
    using engine::listField;
    using engine::shownField;
    // Published names need not match the members: dmIsClosedFlag appears as "dmIsClosed". Readers
    // depend on the text, not on the member.
    static constexpr engine::Field fs[] = {
        field<&FreeMotionUICtrl::StartTime>("StartTime"),
        field<&FreeMotionUICtrl::timeBegin>("timeBegin"),
        field<&FreeMotionUICtrl::timeSpend>("timeSpend"),
        field<&FreeMotionUICtrl::hour>("hour"),
        field<&FreeMotionUICtrl::minute>("minute"),
        field<&FreeMotionUICtrl::second>("second"),
        field<&FreeMotionUICtrl::Turns>("Turns"),
        field<&FreeMotionUICtrl::cameraType>("cameraType"),
        field<&FreeMotionUICtrl::dmIsClosedFlag>("dmIsClosed"),
        field<&FreeMotionUICtrl::rankPanelIsOut>("rankPanelIsOut"),
        field<&FreeMotionUICtrl::gameIsOver>("gameIsOver"),
        field<&FreeMotionUICtrl::uploads>("uploads"),
        listField<&FreeMotionUICtrl::PaceList>("PaceList"),
        listField<&FreeMotionUICtrl::RpmList>("RpmList"),
        labelField<&FreeMotionUICtrl::time>("time"),
        labelField<&FreeMotionUICtrl::secondTime>("secondTime"),
        labelField<&FreeMotionUICtrl::playerSpeed>("playerSpeed"),
        labelField<&FreeMotionUICtrl::calorie>("calorie"),
        labelField<&FreeMotionUICtrl::distance>("distance"),
        labelField<&FreeMotionUICtrl::Cadence>("Cadence"),
        labelField<&FreeMotionUICtrl::heartRateValue>("heartRateValue"),
        shownField<&FreeMotionUICtrl::heartRate>("heartRate"),
        labelField<&FreeMotionUICtrl::kmhUnit>("kmhUnit"),
        labelField<&FreeMotionUICtrl::kmUnit>("kmUnit"),
        labelField<&FreeMotionUICtrl::endKmhUnit>("endKmhUnit"),
        labelField<&FreeMotionUICtrl::endKmUnit>("endKmUnit"),
        shownField<&FreeMotionUICtrl::countsPanel>("countsPanel"),
        labelField<&FreeMotionUICtrl::countsText>("countsText"),
        labelField<&FreeMotionUICtrl::racePlayerCount>("racePlayerCount"),
        shownField<&FreeMotionUICtrl::UiPanel>("UiPanel"),
        shownField<&FreeMotionUICtrl::rankPanel>("rankPanel"),
        shownField<&FreeMotionUICtrl::bleStateBtn>("bleStateBtn"),
        shownField<&FreeMotionUICtrl::abdle>("abdle"),
        shownField<&FreeMotionUICtrl::changeAngleBtn>("changeAngleBtn"),
        shownField<&FreeMotionUICtrl::mute>("mute"),
        shownField<&FreeMotionUICtrl::dmCloseSprite>("dmCloseSprite"),
        shownField<&FreeMotionUICtrl::Tips>("Tips"),
        labelField<&FreeMotionUICtrl::TipsContent>("TipsContent"),
        shownField<&FreeMotionUICtrl::exitGameToast>("exitGameToast"),
        labelField<&FreeMotionUICtrl::toastTitle>("toastTitle"),
        shownField<&FreeMotionUICtrl::endRecordPanel>("endRecordPanel"),
        labelField<&FreeMotionUICtrl::recordTime>("recordTime"),
        labelField<&FreeMotionUICtrl::recordSpeed>("recordSpeed"),
        labelField<&FreeMotionUICtrl::recordCalorie>("recordCalorie"),
        labelField<&FreeMotionUICtrl::recordDistance>("recordDistance"),
        labelField<&FreeMotionUICtrl::recordNickName>("recordNickName"),
    };
    return fs;
}

} // namespace freeride
