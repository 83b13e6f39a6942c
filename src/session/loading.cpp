/*
 * Runs the two loading screens. Loading keeps asking the host which scene to open until
 * loadSceneCallBack is set; goScene turns the answering code into process records and starts the
 * load. LoadingScene asks nothing and loads the scene already named in ConfigP. Both hold the
 * loaded scene back until stepProgressBar has filled the bar.
 */
#include "session/loading.hpp"

#include "engine/ui/widgets.hpp"
#include "session/app_to_orvo.hpp"
#include "session/lasting_holders.hpp"
#include "session/process_records.hpp"
#include "session/progress_bar.hpp"
#include "session/scene_codes.hpp"

namespace session {

void Loading::awake() {
    // The screen is landscape: the window and the renderer are laid out for it already.
    if (auto& make = world().service<LastingHolders>().makeMusicManager) make(world());
    // Makes sure the holder of the host bridge exists before the first request goes out.
    FlutterManager::ensure(world());
    ConfigP::loadSceneName = "Loading";
}

void Loading::start() {
    Instance = this;
    startTask(askLater());
}

engine::Task Loading::askLater() {
    co_await engine::wait(0.5);
    // Asks 1.5 s after the screen starts, then every 2 s.
    repeat(1, 2, [this] { invokeLoadSceneType(); });
}

void Loading::invokeLoadSceneType() {
    // The timer itself keeps running; once the flag is set, its ticks do nothing. A missing bridge
    // is skipped too, and the next tick tries again.
    if (loadSceneCallBack) return;
    if (auto* bridge = AppToOrvo::Instance) bridge->tellLoadSceneType();
}

void Loading::goScene(std::string_view sceneType) {
    // The records are written before the load starts, because loadRoutine reads the scene name
    // from them. Columns a code leaves empty keep their earlier values. An unknown code changes
    // nothing, so the name already recorded is loaded, which awake set to "Loading".
    if (const SceneCode* c = findSceneCode(sceneType)) {
        ConfigP::loadSceneName = std::string(c->scene);
        if (c->deviceType) ConfigP::deviceType = std::string(*c->deviceType);
        if (c->gameModel) RaceConfig::GameModel = *c->gameModel;
        if (c->makesRoomLink)
            if (auto& make = world().service<LastingHolders>().makeRoomLink) world().log().log(make(world()));
    }
    loadRoutine();
}

void Loading::loadRoutine() {
    isStartLoading = true;
    operation = world().loadSceneAsync(ConfigP::loadSceneName);
    // Held at once, so the scene cannot appear before the bar is full.
    operation->mayActivate = false;
}

void Loading::update(float dt) {
    // Frames pass here before the host has answered, when there is no load to follow yet.
    if (!isStartLoading || !operation || !loadingSlider) return;
    stepProgressBar(*loadingSlider, targetValue, loadingSpeed, dt, *operation);
}

void Loading::onDestroy() {
    // A newer screen may already have registered itself, and its pointer must survive this one's
    // end.
    if (Instance == this) Instance = nullptr;
}

std::span<const engine::Operation> Loading::operations() const {
    using engine::op;
    // Static, because the returned span only points at the array.
    static constexpr engine::Operation ops[] = {
        op<&Loading::goScene>("goScene"),
        op<&Loading::invokeLoadSceneType>("invokeLoadSceneType"),
    };
    return ops;
}

std::span<const engine::Field> Loading::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&Loading::isStartLoading>("isStartLoading"),
        field<&Loading::loadSceneCallBack>("loadSceneCallBack"),
        field<&Loading::targetValue>("targetValue"),
        engine::fieldOf<Loading>("progress", [](const Loading& self) {
             auto& l = self;
             return engine::fieldText(l.loadingSlider ? l.loadingSlider->value : 0.0f);
         }),
    };
    return fs;
}

void LoadingScene::start() {
    operation = world().loadSceneAsync(ConfigP::loadSceneName);
    operation->mayActivate = false;
}

void LoadingScene::update(float dt) {
    if (!operation || !loadingSlider) return;
    stepProgressBar(*loadingSlider, targetValue, loadingSpeed, dt, *operation);
}

} // namespace session
