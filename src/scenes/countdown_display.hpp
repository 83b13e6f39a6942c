#pragma once
// What the countdown object shows once the race set-up activates it: 3, 2, 1, then "GO".
#include "engine/world/behaviour.hpp"

namespace engine { class Label; }

namespace scenes {

class CountdownDisplay : public engine::Behaviour {
public:
    engine::Label* label = nullptr;
    void start() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "CountdownDisplay"; }

private:
    engine::Task run();
};

} // namespace scenes
