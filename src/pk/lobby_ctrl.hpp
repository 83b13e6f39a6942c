#pragma once
// The lobby's general controls: the free-ride room buttons, the race registration, the race
// notice panels and the way back to the host.
#include "engine/world/behaviour.hpp"

#include <string>

namespace engine { class Object; }

namespace pk {

class LobbyCtrl : public engine::Behaviour {
public:
    inline static LobbyCtrl* Instance = nullptr;

    engine::Object* ApplySignupBtn = nullptr;
    engine::Object *RegularTimePanel = nullptr, *BeginRace = nullptr, *WatchRace = nullptr, *CutDownPanel = nullptr;
    engine::Object* LobbyTips = nullptr;
    int Room1Players = 0, Room2Players = 0, Room3Players = 0, Room4Players = 0;
    bool openedConnection = false;   // this visit's connection was opened here

    void JoinHome(std::string_view i);
    void goToFreeMotion();
    void goToAPP();
    void eventRegistration();
    void changeRegistBtnStatuse(std::string_view s);
    void raceRoomIsClose();
    void raceRoomIsReady();

    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "LobbyCtrl"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    engine::Task backToAppLater();
    engine::Task crowdedTip();
};

} // namespace pk
