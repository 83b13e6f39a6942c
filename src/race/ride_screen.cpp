/*
 * Carries out the actions the ride screens share, on labels and objects they pass in. The ride's
 * figures are read back from the label texts: takeTenSecondSample collects them in the caller's
 * lists, fillSportRecord copies lists and labels into an upload record, and fillRecordPanel shows
 * them with an average speed. Nothing is kept here between calls; the sample flag and the lists
 * belong to the screen. The small helpers accept null, so a screen may lack a widget.
 */
#include "race/ride_screen.hpp"

#include "audio/music_manager.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/object.hpp"
#include "race/race_clock.hpp"
#include "session/app_to_orvo.hpp"
#include "session/process_records.hpp"

#include <algorithm>
#include <cmath>

namespace race {

namespace {
void setActive(engine::Object* o, bool on) { if (o) o->setActive(on); }
void setText(engine::Label* l, const std::string& t) { if (l) l->text = t; }
std::string textOf(const engine::Label* l, const char* none = "") { return l ? l->text : none; }
void arrows(bool on) { if (auto* mm = audio::MusicManager::Instance) mm->setArrowActive(on); }
}

// ---------------------------------------------------------------- buttons and tips

void toggleMusic(engine::Object* mute, engine::Object* unMute) {
    // Music that is neither playing nor interrupted matches no branch, so the button does not
    // start it.
    auto* mm = audio::MusicManager::Instance;
    if (!mm || !mm->player) return;
    auto& p = *mm->player;
    if (p.isPlaying() && !p.isInterrupted()) {
        p.pause();
        setActive(mute, true);
        setActive(unMute, false);
    } else if (!p.isPlaying() && p.isInterrupted()) {
        p.play();
        setActive(mute, false);
        setActive(unMute, true);
    }
}

// The tip reports the request, not its outcome. Without a bridge nothing is asked, yet the
// connecting text is still returned.
std::string connectMachine() {
    auto* bridge = session::AppToOrvo::Instance;
    if (bridge && bridge->bleConnectedState) return "设备已连接";
    if (bridge) bridge->tellAppConnectToBle();
    return "正在连接设备";
}

// The text is taken by value because the task outlives the call; a reference could dangle once it
// resumes after the wait.
engine::Task showTip(engine::Object* panel, engine::Label* content, std::string text) {
    setActive(panel, true);
    setText(content, text);
    co_await engine::wait(2);
    setActive(panel, false);
    setText(content, "");
}

void showMachineState(engine::Object* connected, engine::Object* disconnected) {
    const bool on = session::AppToOrvo::Instance && session::AppToOrvo::Instance->bleConnectedState;
    setActive(connected, on);
    setActive(disconnected, !on);
}

// ---------------------------------------------------------------- the record

std::optional<float> shownNumber(const engine::Label* label) {
    auto v = label ? engine::text::parseFloat(engine::text::trim(label->text)) : std::nullopt;
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Called at seconds 10, 10, 11, 20 it samples at the first 10 and at 20: the 11 clears the flag.
// Second 0 counts as a multiple of ten too. A missing label adds an empty text, so both lists gain
// one entry and stay paired by index.
bool takeTenSecondSample(int second, bool& taken, std::vector<std::string>& pace, std::vector<std::string>& rpm,
                         const engine::Label* speed, const engine::Label* cadence) {
    if (second % 10 != 0) {
        taken = false;
        return false;
    }
    if (taken) return false;
    taken = true;
    pace.push_back(textOf(speed));
    rpm.push_back(textOf(cadence));
    return true;
}

web::SportRecord sportRecordOf(web::RideKind kind, const ShownRide& shown) {
    web::SportRecord r;
    fillSportRecord(r, kind, shown);
    return r;
}

void fillSportRecord(web::SportRecord& r, web::RideKind kind, const ShownRide& shown) {
    r.startTime = shown.startTime;
    r.shownDistance = textOf(shown.distance, "0");
    r.sumCalorie = textOf(shown.calorie);
    r.deviceType = web::deviceTypeFor(kind, session::ConfigP::loadSceneName);
    r.sumDuration = std::to_string(shown.seconds);
    r.turns = shown.turns;
    // A copy into a list without room takes exactly what it needs: room to grow instead, so
    // a list that gains one text a sample is not moved every sample.
    auto copyList = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
        // The first sample reserves 16 places; the seventeenth no longer fits and reserves 34. The
        // assignment then reuses that room.
        if (to.capacity() < from.size()) to.reserve(std::max<std::size_t>(16, 2 * from.size()));
        to = from;
    };
    copyList(r.paceList, shown.paceList);
    copyList(r.rpmList, shown.rpmList);
}

// ---------------------------------------------------------------- exit question and record panel

void askToExit(engine::Object* toast, engine::Label* title, bool keepsRecord) {
    // The flag only picks the wording; whether the ride is really kept is up to the caller.
    setText(title, keepsRecord ? kExitKeepsRecord : kExitTooShort);
    arrows(false);
    setActive(toast, true);
}

void keepRiding(engine::Object* toast) {
    setActive(toast, false);
    arrows(true);
}

void fillRecordPanel(const RecordPanel& panel, const engine::Label* time, const engine::Label* calorie,
                     const engine::Label* distance, int minutes, int seconds) {
    setText(panel.distance, textOf(distance));
    setText(panel.calorie, textOf(calorie));
    setText(panel.time, textOf(time));
    auto d = shownNumber(distance);
    // The average uses the two numbers, not the time label, and there is no parameter for hours: a
    // ride of 1:05:00 must come as 65 minutes. A distance of 5 in 15 minutes is 5 / 0.25 = 20.
    setText(panel.speed, d ? averageSpeedText(*d, minutes, seconds) : "0");
}

} // namespace race
