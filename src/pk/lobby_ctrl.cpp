/*
 * Drives the lobby outside the waiting room: a room choice ends in the free ride's loading scene
 * or in a notice, and leaving closes the connection before the host hears of it. Delayed steps run
 * as tasks of this object. The lobby's connection is shared with pkControlCamera, and whichever of
 * the two starts first opens it.
 */
#include "pk/lobby_ctrl.hpp"

#include "audio/music_manager.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "pk/pk_control_camera.hpp"
#include "pk/room_emit.hpp"
#include "session/app_to_orvo.hpp"
#include "session/process_records.hpp"

namespace pk {

using session::ConfigP;
using session::RaceConfig;

namespace {
void show(engine::Object* o, bool on) { if (o) o->setActive(on); }
}

void LobbyCtrl::start() {
    Instance = this;
    // False here means the other controller opened the connection earlier in this visit, not that
    // there is none.
    openedConnection = openLobbyConnectionOnce(world());
    RaceConfig::roomName = "Lobby";
    if (auto* mm = audio::MusicManager::Instance) mm->setArrowActive(false);
}

void LobbyCtrl::onDestroy() {
    // A successor that has already registered itself keeps its place when this one is destroyed
    // late.
    if (Instance == this) Instance = nullptr;
}

// Text that is not a number from 1 to 4 is ignored. With " 3 " the name becomes "room3"; 80
// players there still lead to the ride, 81 bring up the notice instead. The room name is set in
// both cases.
void LobbyCtrl::JoinHome(std::string_view i) {
    auto k = engine::text::parseInt(engine::text::trim(i));
    if (!k || *k < 1 || *k > 4) return;
    const int counts[4] = {Room1Players, Room2Players, Room3Players, Room4Players};
    RaceConfig::roomName = "room" + std::to_string(*k);
    if (counts[*k - 1] <= 80) goToFreeMotion();
    else startTask(crowdedTip());
}

engine::Task LobbyCtrl::crowdedTip() {
    show(LobbyTips, true);
    if (engine::Object* t = LobbyTips ? LobbyTips->findChild("Text") : nullptr)
        if (auto* l = t->get<engine::Label>()) l->text = "房间拥挤，请使用其他房间";
    co_await engine::wait(2);
    show(LobbyTips, false);
}

void LobbyCtrl::goToFreeMotion() { world().loadScene("AppLoading"); }

void LobbyCtrl::goToAPP() {
    // The connection closes at once, the host is told half a second later. The bridge is looked up
    // after that wait, as it may have gone meanwhile.
    closeRoomConnection();
    startTask(backToAppLater());
}

engine::Task LobbyCtrl::backToAppLater() {
    co_await engine::wait(0.5);
    if (auto* bridge = session::AppToOrvo::Instance) bridge->tellAppBack();
}

void LobbyCtrl::eventRegistration() { emitToRoom("enteredTheCompetition", {{"accountId", ConfigP::accountId}}); }

void LobbyCtrl::changeRegistBtnStatuse(std::string_view s) {
    // Whatever the text says, the button stops taking taps and turns half transparent; nothing
    // here enables it again.
    if (!ApplySignupBtn) return;
    if (auto* b = ApplySignupBtn->get<engine::Button>()) b->interactable = false;
    if (auto* img = ApplySignupBtn->get<engine::Image>()) img->color = engine::Color{138 / 255.0f, 137 / 255.0f, 6 / 255.0f, 0.5f};
    if (auto* b = ApplySignupBtn->get<engine::Button>()) b->color = engine::Color{138 / 255.0f, 137 / 255.0f, 6 / 255.0f, 0.5f};
    if (engine::Object* t = ApplySignupBtn->findChild("Text"))
        if (auto* l = t->get<engine::Label>()) l->text = std::string(s);
}

void LobbyCtrl::raceRoomIsClose() {
    show(RegularTimePanel, false);
    show(BeginRace, false);
    show(WatchRace, true);
}

void LobbyCtrl::raceRoomIsReady() { show(CutDownPanel, false); }

std::span<const engine::Operation> LobbyCtrl::operations() const {
    using engine::op;
    // These names are how the methods are reached by text, so renaming one breaks its callers
    // without a compile error.
    static constexpr engine::Operation ops[] = {
        op<&LobbyCtrl::JoinHome>("JoinHome"),
        op<&LobbyCtrl::goToFreeMotion>("goToFreeMotion"),
        op<&LobbyCtrl::goToAPP>("goToAPP"),
        op<&LobbyCtrl::eventRegistration>("eventRegistration"),
        op<&LobbyCtrl::changeRegistBtnStatuse>("changeRegistBtnStatuse"),
        op<&LobbyCtrl::raceRoomIsClose>("raceRoomIsClose"),
        op<&LobbyCtrl::raceRoomIsReady>("raceRoomIsReady"),
    };
    return ops;
}

std::span<const engine::Field> LobbyCtrl::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&LobbyCtrl::Room1Players>("Room1Players"),
        field<&LobbyCtrl::Room2Players>("Room2Players"),
        field<&LobbyCtrl::Room3Players>("Room3Players"),
        field<&LobbyCtrl::Room4Players>("Room4Players"),
        engine::fieldOf<LobbyCtrl>("LobbyTips", [](const LobbyCtrl& self) {
             auto* t = self.LobbyTips;
             return engine::fieldText(t && t->activeInHierarchy());
         }),
    };
    return fs;
}

} // namespace pk
