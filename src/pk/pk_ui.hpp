#pragma once
// The head-to-head race screen: race clock, machine readings, mute and connect buttons, tips,
// the ten-second samples of the record, and the exit back to the lobby with the upload.
#include "engine/world/behaviour.hpp"
#include "web/ride_journal.hpp"
#include "web/sport_record.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine { class Object; class Label; }

namespace pk {

class pkUI : public engine::Behaviour {
public:
    inline static pkUI* Instance = nullptr;

    engine::Label *time = nullptr, *secondText = nullptr;
    engine::Label *playerSpeed = nullptr, *distance = nullptr, *calorie = nullptr, *cadence = nullptr;
    engine::Label *kmhUnit = nullptr, *kmUnit = nullptr;
    engine::Object* heartRate = nullptr;
    engine::Label* heartRateValue = nullptr;
    std::string hourPart = "00", minPart = "00", secondPart = "00";
    int HourPart = 0, MinPart = 0, SecondPart = 0;
    int totalSecond = 0;
    std::string StartTime;
    std::string Turns;
    bool tenSecondFlag = false;
    std::vector<std::string> PaceList, RpmList;
    engine::Object *muteBtn = nullptr, *mute = nullptr, *unMute = nullptr;
    engine::Object* Tips = nullptr;
    engine::Label* TipsContent = nullptr;
    engine::Object* tipsPanel = nullptr;
    int uploads = 0;   // sport records handed to the upload

    void beginTimeing();
    void cancelTime();
    void formatTime(std::string_view _second);
    void addDetailSportData(int second);
    void bgMusicMute();
    void connectToBle();
    engine::Task showBleTips(std::string tips);
    void showTip(std::string tips) { startTask(showBleTips(std::move(tips))); }
    void backToLobby();
    void uploadData();

    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "pkUI"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    void tick();
    void showBleTipsText(std::string_view t) { showTip(std::string(t)); }
    web::SportRecord sportRecord() const;   // what the race would upload now
    std::uint64_t clockTimer_ = 0;
    bool clockStopped_ = false;
    bool left_ = false;                     // the race was left: uploaded, or too short
    web::RideJournal journal_;
};

} // namespace pk
