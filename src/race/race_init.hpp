#pragma once
// The set-up of a track race: five riders on five start slots, the user on a random one, the
// pace level and speed rates, the countdown, and the pace riders' acceleration routine.
#include "engine/util/rng.hpp"
#include "engine/world/behaviour.hpp"
#include "session/shared_records.hpp"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace engine { class Object; class Path; }

namespace race {

class Init : public engine::Behaviour {
public:
    inline static Init* Instance = nullptr;

    std::vector<const engine::Object*> player;          // bike and boat rider templates
    std::vector<const engine::Object*> runningPlayer;   // running figures
    std::array<engine::Object*, 5> bornPoint{};
    std::array<engine::Path*, 5> path{};
    engine::Object* cheerMusic = nullptr;
    engine::Object* cutDownMusic = nullptr;
    std::array<engine::Object*, 5> minimapIcons{};     // icon of each start slot in the minimap container
    engine::Object *Player1 = nullptr, *Player2 = nullptr, *Player3 = nullptr, *Player4 = nullptr, *Player5 = nullptr;
    session::playerInfo info;
    std::map<std::string, session::playerInfo> infoList;
    std::string playerName;
    int randomIndex = 0;
    float rate1 = 0, rate2 = 0, rate3 = 0, rate4 = 0;
    std::vector<float> npcSpeedRateList;
    float npcBaseSpeed = 17;
    float coefficientOfSpeed = 0.5f;
    int timePointOfChange = 30;
    int durationOfAccelerationMin = 3;
    int durationOfAccelerationMax = 9;
    float accelerationMin = 0.2f;
    float accelerationMax = 0.4f;

    void setGameLevel();
    void setRate();
    engine::Task ShowCutdownAndBeginGame();
    void showCutdown();
    void destroyCheer();
    static std::string obtainDateNow();
    void beginMoveNPC();
    engine::Task standardRules(engine::Object* player);
    engine::Task changeNpcSpeedBase(float speed, engine::Object* npc);
    void secondPartNpcSpeed(float speed, engine::Object* npc);
    void thirdPartNpcSpeed(engine::Object* npc, bool isAccelerat);
    engine::Object* slotRider(int k) const;

    void awake() override;
    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "Init"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    static bool isPaceRiderName(const std::string& name);
    engine::Object* riderByName(std::string_view name) const;
    void standardRulesOp(std::string_view rider);
    void thirdPartNpcSpeedOp(std::string_view rider);
    engine::Rng r{1};   // templates, names, rate picks, acceleration delays and lengths
    engine::Rng p{1};   // the user's start slot
};

} // namespace race
