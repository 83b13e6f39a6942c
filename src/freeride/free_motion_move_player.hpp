#pragma once
// The free ride's telemetry receiver: each machine reading fills the ride screen and sets the
// own rider's speed.
#include "engine/world/behaviour.hpp"

#include <string_view>

namespace freeride {

class FreeMotionMovePlayer : public engine::Behaviour {
public:
    inline static FreeMotionMovePlayer* Instance = nullptr;

    void obtainDataByBLE(std::string_view data);
    void abortCountToOrvo(std::string_view s);
    void hideBLETipsPanel() {}

    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "FreeMotionMovePlayer"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;
};

} // namespace freeride
