/*
 * Carries text messages between the host app and the module. Incoming calls are found by name in
 * the operations table; they update ConfigP and the state flags, start a scene load through
 * Loading, or pass telemetry to the active scene's controller. Outgoing calls are short strings
 * given to hostSend. After one scene code isObtainSceneType blocks further ones until tellAppBack
 * clears it. FlutterManager keeps a lasting object in the world and hangs a template copy under
 * it.
 */
#include "session/app_to_orvo.hpp"

#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "session/loading.hpp"
#include "session/process_records.hpp"
#include "session/resistance_panel.hpp"
#include "session/scene_facts.hpp"

namespace session {

void AppToOrvo::start() { Instance = this; }

void AppToOrvo::onDestroy() {
    // A newer instance may already have taken the slot, so only the owner clears it.
    if (Instance == this) Instance = nullptr;
}

void AppToOrvo::obtainUserInfo(std::string_view info) {
    // Missing trailing parts keep their old values: "42,Ann" sets the id and nickname and leaves
    // the avatar alone.
    auto f = engine::text::split(info, ',');
    if (f.size() > 0) ConfigP::accountId = f[0];
    if (f.size() > 1) ConfigP::nickName = f[1];
    if (f.size() > 2) ConfigP::avatar = f[2];
}

void AppToOrvo::obtainSceneType(std::string_view code) {
    // Loading asks repeatedly, so the host may answer more than once; later codes are dropped.
    if (isObtainSceneType) return;
    try {
        Loading* l = Loading::Instance;
        if (!l) throw std::runtime_error("no loading screen");
        l->cancelAll();
        // Makes Loading::invokeLoadSceneType return early, so the host is not asked again.
        l->loadSceneCallBack = true;
        l->goScene(code);
    } catch (const std::exception& e) {
        world().log().error(std::string("scene type '") + std::string(code) + "': " + e.what());
        // One more hand-over, as the routing rules ask; its own failure is the caller's to log.
        if (Loading::Instance) Loading::Instance->goScene(code);
    }
    // Not reached if the second goScene throws too, so a later code can still be tried.
    isObtainSceneType = true;
}

void AppToOrvo::obtainBleData(std::string_view telemetry) {
    // The receiver of the active scene, found by its controller's class name; a scene without
    // that controller drops the sample.
    const TelemetryReceiver& to = sceneFacts(ConfigP::loadSceneName).telemetry;
    if (to.instance.empty()) return;
    // loadSceneName changes as soon as a load begins, so samples are dropped until the new scene's
    // controller exists.
    engine::Behaviour* receiver = world().instanceOf(to.instance);
    if (!receiver) return;
    if (auto* o = receiver->findOperation(to.operation)) o->call(*receiver, telemetry);
}

void AppToOrvo::obtainBleState(std::string_view state) {
    // Text that parseBool cannot read leaves the last known state.
    if (auto v = engine::text::parseBool(state)) bleConnectedState = *v;
}

void AppToOrvo::isReadyBack(std::string_view) {
    try {
        world().loadScene("loading");
    } catch (const std::exception&) {
        world().log().error("error");
    }
}

void AppToOrvo::tellLoadSceneType() { world().hostSend("loadSceneType"); }
void AppToOrvo::tellBegin() { world().hostSend("gameBegin"); }

void AppToOrvo::tellAppBack() {
    // Cleared before the loading scene comes up, or the next scene code would be ignored.
    isObtainSceneType = false;
    if (auto* panel = ResistancePanel::Instance) panel->hideResistancePanel();
    world().loadScene("loading");
    world().hostSend("backToApp");
}

void AppToOrvo::tellBleChangeDrag(std::string_view level) { world().hostSend("changeDrag@" + std::string(level)); }
void AppToOrvo::tellAppConnectToBle() { world().hostSend("connectToBle"); }
void AppToOrvo::tellMeBleState() { world().hostSend("tellMeBleState"); }

std::span<const engine::Operation> AppToOrvo::operations() const {
    using engine::op;
    // Static storage keeps the returned span valid after the call. The strings are what callers
    // look up, so changing one breaks them.
    static constexpr engine::Operation ops[] = {
        op<&AppToOrvo::obtainUserInfo>("obtainUserInfo"),
        op<&AppToOrvo::obtainSceneType>("obtainSceneType"),
        op<&AppToOrvo::obtainBleData>("obtainBleData"),
        op<&AppToOrvo::obtainBleState>("obtainBleState"),
        op<&AppToOrvo::obtainCurruntBleSate>("obtainCurruntBleSate"),
        op<&AppToOrvo::isReadyBack>("isReadyBack"),
        op<&AppToOrvo::obtainSceneId>("obtainSceneId"),
        op<&AppToOrvo::tellLoadSceneType>("tellLoadSceneType"),
        op<&AppToOrvo::tellBegin>("tellBegin"),
        op<&AppToOrvo::tellAppBack>("tellAppBack"),
        op<&AppToOrvo::tellBleChangeDrag>("tellBleChangeDrag"),
        op<&AppToOrvo::tellAppConnectToBle>("tellAppConnectToBle"),
        op<&AppToOrvo::tellMeBleState>("tellMeBleState"),
    };
    return ops;
}

std::span<const engine::Field> AppToOrvo::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&AppToOrvo::isObtainSceneType>("isObtainSceneType"),
        field<&AppToOrvo::bleConnectedState>("bleConnectedState"),
    };
    return fs;
}

FlutterManager& FlutterManager::ensure(engine::World& w) {
    if (Instance) return *Instance;
    // The name matters: awake finds its holder by it.
    engine::Object& holder = w.create("FlutterManager");
    w.keepAcrossScenes(holder);
    Instance = &holder.add<FlutterManager>();
    return *Instance;
}

void FlutterManager::awake() {
    try {
        const engine::Object* templ = world().loadTemplate("Prefabs/FlutterManager");
        if (!templ) throw std::runtime_error("template missing");
        engine::Object& inst = world().instantiate(*templ);
        engine::Object* holder = world().findByName("FlutterManager");
        if (!holder) throw std::runtime_error("holder missing");
        inst.setParent(holder, false);
    } catch (const std::exception&) {
        // A failure is only logged; the holder then lives on without a parented copy.
        world().log().log("parent");
    }
}

void FlutterManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

} // namespace session
