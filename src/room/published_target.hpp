#pragma once
// A controller that is also a room target (room_targets.hpp), published under its own Instance
// and the target's from its start until it goes: room events reach it only while its scene runs.
#include "engine/world/behaviour.hpp"
#include "room/room_targets.hpp"

namespace room {

template <class Self, class Target>
class PublishedTarget : public engine::Behaviour, public Target {
public:
    inline static Self* Instance = nullptr;

    void start() override {
        Instance = static_cast<Self*>(this);
        Target::Instance = this;
    }
    void onDestroy() override {
        if (Instance == this) Instance = nullptr;
        if (Target::Instance == this) Target::Instance = nullptr;
    }
    bool wantsUpdate() const override { return false; }
};

} // namespace room
