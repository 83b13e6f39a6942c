#pragma once
// The door from the lobby to a free ride: the lobby's head-to-head connection closes, and the
// loading screen beside it opens the free-ride scene of the current rider kind.
#include "engine/world/behaviour.hpp"

namespace pk {

class AppLoading : public engine::Behaviour {
public:
    void awake() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "AppLoading"; }
};

} // namespace pk
