#pragma once
// What the three ride screens (the track race's MainCanvas, the free ride's FreeMotionUICtrl,
// the head-to-head pkUI) do alike: the mute and connect buttons with their tips, the machine
// picture, the ten-second samples and the sport record they make, the exit question and the
// record panel. Each screen keeps its own fields under the names its scene and callers use and
// hands them in here.
#include "engine/time/task.hpp"
#include "web/sport_record.hpp"

#include <optional>
#include <string>
#include <vector>

namespace engine { class Object; class Label; }

namespace race {

inline constexpr const char* kExitKeepsRecord = "是否退出当前训练";
inline constexpr const char* kExitTooShort = "不足500M，不保存当前记录";

// ---------------------------------------------------------------- buttons and tips

// The mute button: music that plays (and was not interrupted) pauses and shows `mute`; music
// that was interrupted and stands plays again and shows `unMute`; otherwise nothing changes.
void toggleMusic(engine::Object* mute, engine::Object* unMute);

// The connect button: asks the host to connect the machine unless it is connected already, and
// returns the tip to show.
std::string connectMachine();

// A short tip: `panel` shown with `text` for 2 s, then hidden and emptied. A tip started while
// another shows replaces its text; the earlier one's end hides the panel.
engine::Task showTip(engine::Object* panel, engine::Label* content, std::string text);

// The machine picture: `connected` while the host reports the machine connected, otherwise
// `disconnected`.
void showMachineState(engine::Object* connected, engine::Object* disconnected);

// ---------------------------------------------------------------- the record

// The label's text as a finite number, or nullopt.
std::optional<float> shownNumber(const engine::Label* label);

// The ten-second sample: at a multiple of ten, once however often it comes in a row, the speed
// and cadence texts join `pace` and `rpm`; any other second clears `taken`. True when a sample
// was taken.
bool takeTenSecondSample(int second, bool& taken, std::vector<std::string>& pace, std::vector<std::string>& rpm,
                         const engine::Label* speed, const engine::Label* cadence);

// What a screen shows of the ride, for its sport record.
struct ShownRide {
    const std::string& startTime;
    const engine::Label* distance;
    const engine::Label* calorie;
    int seconds;                        // the screen's ride clock
    const std::string& turns;
    const std::vector<std::string>& paceList;
    const std::vector<std::string>& rpmList;
};

// The sport record `kind` uploads from the active scene now (a missing distance label reads 0).
web::SportRecord sportRecordOf(web::RideKind kind, const ShownRide& shown);
// The same, into `into`, whose texts and lists keep their room: a screen's record at every
// ten-second sample, for its journal.
void fillSportRecord(web::SportRecord& into, web::RideKind kind, const ShownRide& shown);

// ---------------------------------------------------------------- exit question and record panel

// Opens the exit question; its title says whether the ride will be kept. The music arrows hide.
void askToExit(engine::Object* toast, engine::Label* title, bool keepsRecord);
// Closes it: the ride goes on, the music arrows show again.
void keepRiding(engine::Object* toast);

struct RecordPanel {
    engine::Label *time, *speed, *calorie, *distance;
};

// Copies the ride's time, calorie and distance labels onto the record panel, with the average
// speed over `minutes` and `seconds` ("0" when the distance is not a number).
void fillRecordPanel(const RecordPanel& panel, const engine::Label* time, const engine::Label* calorie,
                     const engine::Label* distance, int minutes, int seconds);

} // namespace race
