#pragma once
// The free ride's screen: readings, the clock with its 10-second samples and its pace-rider
// moments, the view, music, chat and connection buttons, the tap that hides the panels, the
// exit question, the end record panel with the upload, and the way back to the host.
#include "engine/world/behaviour.hpp"
#include "room/room_targets.hpp"
#include "web/ride_journal.hpp"
#include "web/sport_record.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine { class Object; class Label; class Image; }

namespace freeride {

class FreeMotionUICtrl : public engine::Behaviour, public room::FreeRideScreenTarget {
public:
    inline static FreeMotionUICtrl* Instance = nullptr;

    // Labels and panels.
    engine::Label *time = nullptr, *secondTime = nullptr;
    engine::Label *playerSpeed = nullptr, *calorie = nullptr, *distance = nullptr, *Cadence = nullptr;
    engine::Object* heartRate = nullptr;
    engine::Label* heartRateValue = nullptr;
    engine::Label *kmhUnit = nullptr, *kmUnit = nullptr, *endKmUnit = nullptr, *endKmhUnit = nullptr;
    engine::Object* countsPanel = nullptr;
    engine::Label* countsText = nullptr;
    engine::Label* racePlayerCount = nullptr;
    engine::Object* UiPanel = nullptr;
    engine::Object* rankPanel = nullptr;
    engine::Object *bleStateBtn = nullptr, *abdle = nullptr, *disble = nullptr;
    engine::Object* changeAngleBtn = nullptr;
    engine::Object *muteBtn = nullptr, *mute = nullptr, *unMute = nullptr;
    engine::Object *dmBtn = nullptr, *dmOpenSprite = nullptr, *dmCloseSprite = nullptr;
    engine::Object* Tips = nullptr;
    engine::Label* TipsContent = nullptr;
    engine::Object* exitGameToast = nullptr;
    engine::Label* toastTitle = nullptr;
    engine::Object* endRecordPanel = nullptr;
    engine::Label *recordTime = nullptr, *recordSpeed = nullptr, *recordCalorie = nullptr, *recordDistance = nullptr,
                  *recordNickName = nullptr;
    engine::Image* recordAvatar = nullptr;

    // Ride state.
    std::string StartTime;
    bool timeBegin = false;
    int timeSpend = 0;
    int hour = 0, minute = 0, second = 0;
    std::string minPart = "00", hourPart = "00";
    bool tenSecondFlag = false;
    std::vector<std::string> PaceList, RpmList;
    std::string Turns;
    std::string cameraType = "0";
    bool dmIsClosedFlag = false;   // published as dmIsClosed
    bool rankPanelIsOut = false;
    bool gameIsOver = false;
    int uploads = 0;               // sport records handed to the upload

    bool dmIsClosed() const override { return dmIsClosedFlag; }

    void beginTimeing();
    void cancelTime();
    void formatTime(std::string_view second);
    void changeAngle();
    void bgMusicMute();
    void tagDmBtn();
    void connectToBle();
    void showExitGame();
    void hideExitGame();
    void showEndRecord() { exitRace(); }
    void exitRace();
    void goBackToLobby();
    void tapScreen();   // the tap on the screen that no control took
    // A reading came: the ride is under way from its first one, whether or not the room has
    // answered yet, so its record always has a start time and a duration.
    void rideUnderWay();

    // The notice for a rider whose room has not answered: shown from this long after the
    // screen starts until the ride starts (the link goes on asking meanwhile).
    static constexpr double kRoomWaitNotice = 5;
    static constexpr const char* kRoomWaitText = "正在连接房间，请稍候";

    void awake() override;
    void start() override;
    void update(float dt) override;
    void onDestroy() override;
    std::string_view typeName() const override { return "FreeMotionUICtrl"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    void tick();
    void sample(int t);
    void paceRiderMoment(int t);
    void showRoomWait();
    std::uint64_t roomWaitTimer_ = 0;
    bool roomWaitLogged_ = false;
    float distanceValue() const;   // the distance label; 0, logged, when it holds no number
    web::SportRecord sportRecord() const;   // what the ride would upload now
    std::uint64_t clockTimer_ = 0;
    std::uint64_t pressesSeen_ = 0;
    bool ended_ = false;
    web::RideJournal journal_;
};

} // namespace freeride
