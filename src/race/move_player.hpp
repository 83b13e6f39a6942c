/*
 * Keeps the state of a race in public fields reached through a static instance. Each rider's
 * playCtrl puts itself in playerObj or NPC; the fixed step then keeps one distance sum per
 * position and sorts entries that point back to those riders. The private text variants serve
 * calls made by name.
 */
#pragma once
// The own-rider controller of a track race: telemetry moves the user's rider, the race starts
// after the countdown, and every 11th fixed step ranks the five riders.
#include "engine/util/rng.hpp"
#include "engine/world/behaviour.hpp"
#include "session/shared_records.hpp"

#include <array>
#include <string_view>
#include <vector>

namespace engine { class Object; }

namespace race {

class movePlayer : public engine::Behaviour {
public:
    inline static movePlayer* instance = nullptr;

    engine::Object* playerObj = nullptr;
    // Filled in the order the riders start. Entry 0 feeds npcOneDistance, entry 1 npcTwoDistance
    // and so on, so reordering it during a race would give riders each other's progress.
    std::vector<engine::Object*> NPC;
    engine::Object* beginCamera = nullptr;
    engine::Object* Canvas = nullptr;
    engine::Object* VrCamera = nullptr;
    engine::Object* playerCamera = nullptr;
    bool isStart = false;
    bool isCompleteGame = false;
    std::vector<session::RankingClass*> rankingList;
    // rankingList points at these members, so a copied movePlayer would still list the entries of
    // its source.
    session::RankingClass self, npcOne, npcTwo, npcThree, npcFour;
    float selfDistance = 0, npcOneDistance = 0, npcTwoDistance = 0, npcThreeDistance = 0, npcFourDistance = 0;
    int changeRankTimeTag = 0;

    movePlayer();
    void obtainDataByApp(std::string_view data);
    void changePlayerSpeed(float speed);
    void beginGame();
    void showPlayerCamera();
    void madeMyIconToTop();
    void abortCountToOrvo(std::string_view s);
    void changeNpcSpeedBySelf();
    void stopNpc();
    void stopPlayer();
    void obtainPlayerObj(engine::Object* player);
    void changeTo2D();
    void ss();

    void start() override;
    void fixedUpdate() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return true; }
    std::string_view typeName() const override { return "movePlayer"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    engine::Task SwitchTo2D();
    void rankingPass();
    void obtainPlayerObjByName(std::string_view name);
    void changePlayerSpeedText(std::string_view v);
    // Seed 1 holds only until start takes a generator from the world.
    engine::Rng feeder_{1};
};

} // namespace race
