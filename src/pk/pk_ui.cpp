/*
 * Runs the race screen from the first clock tick to the upload on leaving. Time comes from the
 * screen's own repeating timer until `cancelTime`, or from machine seconds through `formatTime`;
 * both set `totalSecond` and pass it to `addDetailSportData`. Each sample taken there also
 * refreshes the journal, using the same `sportRecord` that is finally uploaded. Leaving closes the
 * room connection, then uploads or discards the ride once, and then loads the next scene.
 */
#include "pk/pk_ui.hpp"

#include "audio/music_manager.hpp"
#include "engine/ui/published_fields.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "pk/end_rank_item.hpp"
#include "pk/pk_init.hpp"
#include "pk/room_emit.hpp"
#include "race/ride_screen.hpp"
#include "session/app_to_orvo.hpp"
#include "session/process_records.hpp"
#include "web/sport_record.hpp"

namespace pk {

using session::ConfigP;

namespace {
void setText(engine::Label* l, const std::string& t) { if (l) l->text = t; }
std::string clockPart(int v) { return engine::text::twoDigits(v); }
}

void pkUI::start() {
    Instance = this;
    if (auto* bridge = session::AppToOrvo::Instance) bridge->tellMeBleState();
}

void pkUI::onDestroy() {
    // Another screen may have registered itself before this one is destroyed; its pointer must not
    // be cleared.
    if (Instance == this) Instance = nullptr;
    // Leaving the race's scene ends the ride; a module that stops mid-race keeps the journal.
    if (!world().closing()) journal_.discard(world());
}

// ---------------------------------------------------------------- the race clock

void pkUI::beginTimeing() {
    // A second start is ignored while the timer runs, and after `cancelTime` the clock can't be
    // started again.
    if (clockStopped_ || clockTimer_) return;
    clockTimer_ = repeat(0, 1, [this] { tick(); });
}

void pkUI::tick() {
    // The labels show what the previous tick prepared.
    setText(time, hourPart + ":" + minPart);
    setText(secondText, secondPart);
    // The counters run one ahead of the labels: after the first tick the screen shows 00:00 and 00
    // while `totalSecond` is already 1.
    ++SecondPart;
    ++totalSecond;
    if (SecondPart == 60) {
        SecondPart = 0;
        ++MinPart;
    }
    secondPart = clockPart(SecondPart);
    // The minute check follows the second's carry, so 00:59:59 becomes 01:00:00 within one tick.
    // Hours have no upper wrap.
    if (MinPart == 60) {
        MinPart = 0;
        ++HourPart;
    }
    minPart = clockPart(MinPart);
    hourPart = clockPart(HourPart);
    addDetailSportData(totalSecond);
}

void pkUI::cancelTime() {
    // Machine time has taken over for good.
    clockStopped_ = true;
    if (clockTimer_) cancelTimer(clockTimer_);
    clockTimer_ = 0;
}

void pkUI::formatTime(std::string_view _second) {
    auto v = engine::text::parseInt(engine::text::trim(_second));
    if (!v) throw std::invalid_argument("machine seconds '" + std::string(_second) + "' are not a whole number");
    // The machine's value replaces the counted one, so samples and the record use it from here on.
    // For 3725 the labels read "01:02" and "05". `HourPart`, `MinPart` and `SecondPart` stay as
    // they were, so a clock still running would write its own time over these labels; `cancelTime`
    // ends that.
    totalSecond = int(*v);
    long long s = *v;
    setText(secondText, clockPart(int(s % 60)));
    setText(time, engine::text::twoDigits(s / 3600) + ":" + engine::text::twoDigits((s / 60) % 60));
    addDetailSportData(totalSecond);
}

void pkUI::addDetailSportData(int second) {
    // The journal is written only when a sample was taken, and the record is built after it, so
    // the kept copy includes that sample.
    if (race::takeTenSecondSample(second, tenSecondFlag, PaceList, RpmList, playerSpeed, cadence))
        journal_.keep(world(), web::RideKind::HeadToHead, sportRecord());
}

// ---------------------------------------------------------------- music, machine, tips

void pkUI::bgMusicMute() { race::toggleMusic(mute, unMute); }

void pkUI::connectToBle() { showTip(race::connectMachine()); }

engine::Task pkUI::showBleTips(std::string tips) { return race::showTip(Tips, TipsContent, std::move(tips)); }

// ---------------------------------------------------------------- leaving

void pkUI::backToLobby() {
    // The upload comes before the scene change because the record is read from this screen's
    // labels and lists.
    uploadData();
    if (auto* mm = audio::MusicManager::Instance) {
        mm->hideResistancePanel();
        mm->setArrowActive(false);
        mm->stopPlayMusic();
    }
    ConfigP::loadSceneName = "Lobby";
    world().loadScene("loadingScene");
}

web::SportRecord pkUI::sportRecord() const {
    return race::sportRecordOf(web::RideKind::HeadToHead, {StartTime, distance, calorie, totalSecond, Turns, PaceList, RpmList});
}

void pkUI::uploadData() {
    // This stands before the `left_` test, so every call closes the connection, even when the ride
    // has already been dealt with.
    closeRoomConnection();
    // Once per race: leaving twice (a double tap while the lobby loads) must not upload it twice.
    if (left_) return;
    // Set before the checks below, so a ride judged not worth uploading is also settled for good.
    left_ = true;
    const std::string shown = distance ? distance->text : "";
    if (!web::worthUploading(web::RideKind::HeadToHead, shown, ConfigP::accountId)) {
        journal_.discard(world());
        return;
    }
    // Counts only posts that were accepted for sending, not every attempt to leave.
    if (web::postSportData(world(), sportRecord())) ++uploads;
}

// ---------------------------------------------------------------- names

std::span<const engine::Operation> pkUI::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&pkUI::beginTimeing>("beginTimeing"),
        op<&pkUI::cancelTime>("cancelTime"),
        op<&pkUI::formatTime>("formatTime"),
        op<&pkUI::bgMusicMute>("bgMusicMute"),
        op<&pkUI::connectToBle>("connectToBle"),
        op<&pkUI::showBleTipsText>("showBleTips"),
        op<&pkUI::backToLobby>("backToLobby"),
        op<&pkUI::uploadData>("uploadData"),
    };
    return ops;
}

namespace {
std::string text(const engine::Label* l) { return l ? l->text : std::string(); }
}

std::span<const engine::Field> pkUI::fields() const {
    using engine::field;
    using engine::labelField;
    using engine::listField;
    using engine::shownField;
    using B = const engine::Behaviour&;
    static constexpr engine::Field fs[] = {
        field<&pkUI::totalSecond>("totalSecond"),
        field<&pkUI::HourPart>("HourPart"),
        field<&pkUI::MinPart>("MinPart"),
        field<&pkUI::SecondPart>("SecondPart"),
        field<&pkUI::StartTime>("StartTime"),
        field<&pkUI::Turns>("Turns"),
        field<&pkUI::tenSecondFlag>("tenSecondFlag"),
        field<&pkUI::uploads>("uploads"),
        labelField<&pkUI::time>("time"),
        labelField<&pkUI::secondText>("secondText"),
        engine::fieldOf<pkUI>("clock", [](const pkUI& self) { return text(self.time) + " " + text(self.secondText); }),
        labelField<&pkUI::playerSpeed>("playerSpeed"),
        labelField<&pkUI::distance>("distance"),
        labelField<&pkUI::calorie>("calorie"),
        labelField<&pkUI::cadence>("cadence"),
        labelField<&pkUI::kmhUnit>("kmhUnit"),
        labelField<&pkUI::kmUnit>("kmUnit"),
        labelField<&pkUI::heartRateValue>("heartRateValue"),
        shownField<&pkUI::heartRate>("heartRate"),
        labelField<&pkUI::TipsContent>("TipsContent"),
        shownField<&pkUI::Tips>("Tips"),
        shownField<&pkUI::tipsPanel>("tipsPanel"),
        listField<&pkUI::PaceList>("PaceList"),
        listField<&pkUI::RpmList>("RpmList"),
        {"results", [](B) {
             // The rows belong to the race controller, so this reads them through its `Instance`
             // and ignores the behaviour passed in. With no controller or no results box the list
             // is empty.
             pkInit* p = pkInit::Instance;
             std::vector<const endRankItem*> rows;
             for (std::size_t i = 0; p && p->endRankBox && i < p->endRankBox->childCount(); ++i)
                 if (engine::Object* c = p->endRankBox->child(i); c && !c->gone())
                     if (auto* e = c->get<endRankItem>()) rows.push_back(e);
             return engine::text::join(rows, [](auto* e) { return e->row(); });
         }},
    };
    return fs;
}

} // namespace pk
