#pragma once
// The head-to-head race controller: builds the field from the room's participant list, runs the
// ready handshake and the start, turns telemetry into the own rider's speed and the room's
// speed reports, removes participants who leave, keeps the live ranking and shows the results.
#include "engine/ui/widgets.hpp"
#include "engine/world/behaviour.hpp"
#include "room/kept_payload.hpp"
#include "room/room_targets.hpp"
#include "session/shared_records.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine { class Object; class Path; }

namespace pk {

class pkBikeManCtrl;

class pkInit : public engine::Behaviour, public room::HeadToHeadTarget {
public:
    inline static pkInit* Instance = nullptr;

    int roomStartTimg = 0;
    bool canBeginGame = false;
    bool pkComplete = false;
    int isCreatePlayers = 0;
    int isReadyPlayers = 0;
    engine::Object* beginCamera = nullptr;
    engine::Object* PlayerBox = nullptr;
    engine::Object* PlayerRankBox = nullptr;
    const engine::Object* PlayerTemplate = nullptr;
    const engine::Object* PlayerRankTemplate = nullptr;
    std::vector<engine::Path*> Paths;
    std::vector<engine::Color> Coats;   // outfit colours of the riders' bodies
    std::string houseOwner = "0";
    std::vector<std::string> RealPersionId;
    engine::Object* mySelfObject = nullptr;
    engine::Object* cutDown = nullptr;
    std::vector<session::pkArrivedInfo> arrivedPeopleInfo;
    bool isClickOther = false;
    engine::Object* endRankBox = nullptr;
    engine::Object* endRankPanel = nullptr;
    const engine::Object* endRankItem = nullptr;
    engine::Object* UIElements = nullptr;
    int courseCheckpoints = 0;   // the course's rank checkpoints: a finish counts after all of them

    // Set-up and handshake.
    void obtainRoomUsers();
    void obtainRoomUsersPKInfo();
    void InvokeStartTime();
    void InstantiationPlayer(const room::Json& data) override;
    void tellOtherIsReady();
    void obtainPlayerReadyState(const room::Json& data, int playerCount) override;
    void tellOtheGameBegin();
    engine::Task playCutDownAndBeginGame() override;
    void showPlayerCamera();
    // The race.
    void obtainDataByApp(std::string_view data);
    void changePlayerSpeed(float speed);
    void destroyWhoLeave(const std::string& socketId) override;
    void changeNpcSpeed(const room::Json& data) override;
    void showMe(std::string_view id);
    // Ranking and results.
    void showEndPanel();
    static std::string formatSecond(std::string_view second);

    pkBikeManCtrl* rider(const engine::Object* o) const;
    bool isOwner() const;

    void start() override;
    void fixedUpdate() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return true; }
    std::string_view typeName() const override { return "pkInit"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    static engine::Task countdown();
    void stopStartTimers();
    void liveRanking();
    bool everyPresentRiderArrived(std::size_t present) const;
    // The children of `box` not being destroyed, into `out` (cleared first; its room is kept).
    static void collectLive(const engine::Object* box, std::vector<engine::Object*>& out);
    std::vector<engine::Object*> liveChildren(const engine::Object* box) const;
    void destroyWhoLeaveText(std::string_view id) { destroyWhoLeave(std::string(id)); }
    void changeNpcSpeedText(std::string_view json) { changeNpcSpeed(room::Json::parse(json)); }
    void InstantiationPlayerText(std::string_view json) { InstantiationPlayer(room::Json::parse(json)); }
    void changePlayerSpeedText(std::string_view v);
    std::uint64_t pollTimer_ = 0, waitTimer_ = 0;
    std::vector<engine::Object*> riders_, entries_;   // a physics step's reading of the two boxes
    room::KeptPayload speedReport_;                   // the own speed for the room, once a reading
};

} // namespace pk
