/*
 * Declares two screens that show a progress bar while a scene loads in the background. Loading
 * waits for the host's scene code before it starts; LoadingScene starts at once. Each holds its
 * own pending load and steps a slider set from outside.
 */
#pragma once
// The host-facing loading screen ("loading") and the in-module one ("loadingScene").
#include "engine/world/behaviour.hpp"
#include "engine/world/world.hpp"

#include <memory>

namespace engine { class Slider; }

namespace session {

class Loading : public engine::Behaviour {
public:
    // Set in start and cleared in onDestroy, so it is null while no loading screen is up; test it
    // before use.
    inline static Loading* Instance = nullptr;
    // May be null: update then does nothing.
    engine::Slider* loadingSlider = nullptr;
    float loadingSpeed = 1;
    float targetValue = 0;
    std::shared_ptr<engine::SceneLoad> operation;
    bool isStartLoading = false;
    // Set by AppToOrvo when a code arrives; it ends the repeated requests.
    bool loadSceneCallBack = false;

    void goScene(std::string_view sceneType);
    void invokeLoadSceneType();

    void awake() override;
    void start() override;
    void update(float dt) override;
    void onDestroy() override;
    std::string_view typeName() const override { return "Loading"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    engine::Task askLater();
    void loadRoutine();
};

class LoadingScene : public engine::Behaviour {
public:
    engine::Slider* loadingSlider = nullptr;
    float loadingSpeed = 1;
    float targetValue = 0;
    std::shared_ptr<engine::SceneLoad> operation;

    void start() override;
    void update(float dt) override;
    std::string_view typeName() const override { return "LoadingScene"; }
};

} // namespace session
