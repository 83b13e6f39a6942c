#pragma once
// The receiver of every host message and the sender of every message to the host.
#include "engine/world/behaviour.hpp"

#include <string_view>

namespace session {

class AppToOrvo : public engine::Cloneable<AppToOrvo> {
public:
    inline static AppToOrvo* Instance = nullptr;

    bool isObtainSceneType = false;
    bool bleConnectedState = false;

    // From the host.
    void obtainUserInfo(std::string_view info);
    void obtainSceneType(std::string_view code);
    void obtainBleData(std::string_view telemetry);
    void obtainBleState(std::string_view state);
    void obtainCurruntBleSate(std::string_view state) { obtainBleState(state); }
    void isReadyBack(std::string_view);
    void obtainSceneId(std::string_view) {}

    // To the host.
    void tellLoadSceneType();
    void tellBegin();
    void tellAppBack();
    void tellBleChangeDrag(std::string_view level);
    void tellAppConnectToBle();
    void tellMeBleState();

    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "AppToOrvo"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;
};

// Holds the receiver for the whole run.
class FlutterManager : public engine::Behaviour {
public:
    inline static FlutterManager* Instance = nullptr;
    static FlutterManager& ensure(engine::World& w);
    void awake() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "FlutterManager"; }
};

} // namespace session
