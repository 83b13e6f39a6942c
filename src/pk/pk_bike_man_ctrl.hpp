#pragma once
// One rider of a head-to-head race: the user, another real user or a pace rider. It moves at
// the speeds it is given, counts the rank checkpoints it passes and records its arrival at
// the finish. On the room owner's module a pace rider also draws and reports its own speed.
#include "engine/math/vec.hpp"
#include "engine/world/behaviour.hpp"
#include "room/kept_payload.hpp"
#include "room/room_targets.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace engine { class Label; }

namespace pk {

class pkBikeManCtrl : public engine::Cloneable<pkBikeManCtrl> {
public:
    bool isNpc = false;
    engine::Label* nickName = nullptr;
    std::string avatar;
    std::string socketId;
    std::string accountId;
    bool isReady = false;
    bool isCompleteGame = false;
    int crossRankPanle = 0;
    using Key = std::tuple<float, float, float>;
    std::map<Key, int> RankCheckPonintList;
    // A relayed speed is applied within what the room accepts (docs/room-protocol.md).
    static constexpr float kMaxRelayedSpeed = 1000;

    void changeNpcSpeed();
    void changeMySpeed(const room::Json& data);
    void destroyMyself(std::string_view id);
    void showMeTreeSecond(std::string_view id);
    std::string shownName() const;
    bool isOwnRider() const;

    void start() override;
    void update(float dt) override;
    void onTriggerEnter(engine::Object& other) override;
    void remap(const engine::CloneMap& map) override;
    std::string_view typeName() const override { return "pkBikeManCtrl"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    void setSpeed(float pathSpeed, float animSpeed);
    void finish();
    engine::Task showViewFor5s();
    std::uint64_t paceTimer_ = 0;
    bool earlyLineLogged_ = false;
    room::KeptPayload paceReport_;   // the pace rider's speed for the room, once a second
};

} // namespace pk
