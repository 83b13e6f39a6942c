#pragma once
// The screen of a track race: readings, clocks, live ranking, the end panels, the exit
// question and the way back to the host.
#include "engine/world/behaviour.hpp"
#include "session/shared_records.hpp"
#include "web/ride_journal.hpp"
#include "web/sport_record.hpp"

#include <string>
#include <vector>

namespace engine { class Object; class Label; class Image; }

namespace race {

class MainCanvas : public engine::Behaviour {
public:
    // The riders' code tests this for null before use, because telemetry, laps and ranking also
    // run with no screen present.
    inline static MainCanvas* Instance = nullptr;

    engine::Label *time = nullptr, *secondText = nullptr;
    engine::Label *playerSpeed = nullptr, *cadence = nullptr, *calorie = nullptr, *distance = nullptr;
    engine::Object* heartRate = nullptr;
    engine::Label* heartRateValue = nullptr;
    engine::Object* countsPanel = nullptr;
    engine::Label* countsText = nullptr;
    engine::Label *kmUnit = nullptr, *kmhUnit = nullptr, *endKmUnit = nullptr, *EndKmhUnit = nullptr;
    std::string Turns;
    engine::Label *firstPlayer = nullptr, *secondPlayer = nullptr, *thirdPlayer = nullptr, *fourthPlayer = nullptr, *fifthPlayer = nullptr;
    engine::Object* UIElements = nullptr;
    engine::Object* endPanelRank = nullptr;
    engine::Label *endPanelFirstPlayer = nullptr, *endPanelSecondPlayer = nullptr, *endPanelThirdPlayer = nullptr,
                  *endPanelFourthPlayer = nullptr, *endPanelFifthPlayer = nullptr;
    engine::Object* endRecordPanel = nullptr;
    engine::Label *recordTime = nullptr, *recordSpeed = nullptr, *recordCalorie = nullptr, *recordDistance = nullptr;
    engine::Image* endPanelPlayerAvatar = nullptr;
    engine::Label* endPanelPlayerName = nullptr;
    engine::Object* exitGameToast = nullptr;
    engine::Label* toastTitle = nullptr;
    engine::Object* Tips = nullptr;
    engine::Label* TipsContent = nullptr;
    engine::Object *bleStateBtn = nullptr, *abdle = nullptr, *disble = nullptr;
    engine::Object *muteBtn = nullptr, *mute = nullptr, *unMute = nullptr;
    engine::Object* recenterBtn = nullptr;
    std::string hourPart = "00", minPart = "00", secondPart = "00";
    int HourPart = 0, MinPart = 0, SecondPart = 0, totalSecond = 0;
    std::string StartTime;
    // playCtrl sets this when the user's lap count reaches its target; movePlayer::rankingPass
    // reads it on its next run, up to 11 fixed steps later, and ends the race.
    bool isCompleteTheGame = false;
    // While true, movePlayer::obtainDataByApp drops each telemetry line, so that source changes
    // neither the labels nor the rider's speed.
    bool signalBreak = false;
    bool tenSecondFlag = false;
    std::vector<std::string> PaceList, RpmList;
    std::string cameraType = "0";
    int uploads = 0;   // sport records sent by this screen

    void beginTimeing();
    void changeTime();
    // movePlayer calls this before formatTime once telemetry carries its own time, so that two
    // sources do not drive the clock in turn.
    void cancelTime();
    void formatTime(std::string_view _second);
    void addDetailSportData(int second);
    // The entries belong to movePlayer, come sorted by largest distance first and are rewritten by
    // the next pass, so read them during the call and do not keep the pointers.
    void changeRank(const std::vector<session::RankingClass*>& rankingList);
    void gameEndRank(const std::vector<session::RankingClass*>& rankingList);
    void showGameEndPank();
    void hideAllElements();
    void showSignalToast();
    void showRecordPanal();
    void coachShowRecordPanal();
    void createRankPlayerAvator(engine::Image* g, const std::string& url);
    void showExitGame();
    void hideExitGame();
    void exitScence();
    void goBackToApp();
    void goHomePage();
    void changeAngle();
    void coverCameraPosition(engine::Object* camera);
    void bgMusicMute();
    void connectToBle();
    engine::Task showBleTips(std::string tips);

    void awake() override;
    void start() override;
    void update(float dt) override;
    void onDestroy() override;
    std::string_view typeName() const override { return "MainCanvas"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    void fillRecordLabels();
    bool recordPossible() const;
    void logNoRecord() const;
    void coverPlayerCamera();
    web::SportRecord sportRecord() const;   // what the screen would upload now
    std::uint64_t clockTimer_ = 0;
    web::RideJournal journal_;
    web::SportRecord journalRecord_;   // the record at the last sample, refilled in place
};

} // namespace race
