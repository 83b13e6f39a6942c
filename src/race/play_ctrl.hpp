#pragma once
// One per rider of a track race: lap target and size for the scene, registration as the
// user's rider or a pace rider, upright facing, pacing after the user, and lap counting.
#include "engine/world/behaviour.hpp"

#include <string>

namespace race {

class playCtrl : public engine::Cloneable<playCtrl> {
public:
    bool isPlayer = false;
    int rounds = 0;
    int shouldRounds = 2;
    int npcLevel = 0;
    int second = 0;
    std::string scene;

    void GameOver();

    void start() override;
    void update(float dt) override;
    void onTriggerEnter(engine::Object& other) override;
    std::string_view typeName() const override { return "playCtrl"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;
};

} // namespace race
