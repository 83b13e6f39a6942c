/*
 * Fills the waiting room with participant sheets and turns the lobby's background view about the
 * vehicle. Room messages arrive through WaitingRoomTarget, which start() points at this object;
 * sheets are cloned from RoomPlayerItem into RoomPlayerPanel. Leaving the room keeps the
 * connection, leaving for the host closes it. The view is independent of all that: update()
 * derives a turning speed and a field of view from a single finger's movement and lets both settle
 * when the finger lifts.
 */
#include "pk/pk_control_camera.hpp"

#include "engine/net/json_text.hpp"
#include "engine/ui/touch_state.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "pk/lobby_ctrl.hpp"
#include "pk/room_emit.hpp"
#include "pk/sheet_item.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/app_to_orvo.hpp"
#include "session/process_records.hpp"
#include "web/avatar.hpp"

#include <algorithm>

namespace pk {

using engine::net::memberText;
using session::ConfigP;

namespace {
// The share is held within 0 and 1, so a long frame lands on the target instead of shooting past
// it.
float lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
}

// Called from start() of both lobby controllers, in whichever order they run. The first finds both
// flags false, connects and stores true; the second sees that flag and gets false back.
bool openLobbyConnectionOnce(engine::World& w) {
    bool already = (pkControlCamera::Instance && pkControlCamera::Instance->openedConnection) ||
                   (LobbyCtrl::Instance && LobbyCtrl::Instance->openedConnection);
    if (already) return false;
    room::RaceSocketCtrl::ensure(w).ConnectSocket();
    return true;
}

void pkControlCamera::start() {
    Instance = this;
    WaitingRoomTarget::Instance = this;
    openedConnection = openLobbyConnectionOnce(world());
}

void pkControlCamera::onDestroy() {
    if (Instance == this) Instance = nullptr;
    // Both registrations are given up only while they still point here, so a newer waiting room is
    // not cut off.
    if (WaitingRoomTarget::Instance == this) WaitingRoomTarget::Instance = nullptr;
}

void pkControlCamera::showLobbyRoomPanel() {
    if (lobbyRoomPanel) lobbyRoomPanel->setActive(true);
}

void pkControlCamera::InstantiationPlayerSheet(const room::Json& data) {
    // Counts announced participants and goes up even if the sheet then fails; sheetsShown() counts
    // the sheets that really stand.
    ++currentRoomPlayerCount;
    if (!RoomPlayerItem || !RoomPlayerPanel) throw std::runtime_error("the waiting room has no sheet template or container");
    engine::Object& o = world().instantiate(*RoomPlayerItem, RoomPlayerPanel);
    auto* sheet = o.get<sheetItem>();
    if (!sheet) throw std::runtime_error("the sheet template has no sheetItem");
    if (sheet->nickName) sheet->nickName->text = memberText(data, "nickName");
    sheet->socketId = memberText(data, "socketId");
    // The user's own sheet in the colour that marks the user in the live rankings.
    if (sheet->nickName && !sheet->socketId.empty() && sheet->socketId == ConfigP::socketId)
        sheet->nickName->color = engine::Color{0.3529412f, 0.7490196f, 0.34509805f, 1};
    sheet->accountId = memberText(data, "accountId");
    std::string avatar = memberText(data, "avatar");
    engine::World& w = world();
    // Comes last and under its own guard, so a picture that cannot be requested leaves a complete
    // sheet with its name and ids.
    w.guarded("sheet avatar", [&] { web::requestAvatar(w, sheet->avatar, avatar); });
}

int pkControlCamera::sheetsShown() const {
    int n = 0;
    // A destroyed sheet can still be in the child list, marked as gone, so the number of children
    // alone would be too high.
    for (std::size_t i = 0; RoomPlayerPanel && i < RoomPlayerPanel->childCount(); ++i) {
        const engine::Object* o = RoomPlayerPanel->child(i);
        n += o->get<sheetItem>() && !o->gone();
    }
    return n;
}

// Gives callers that hold the participant as text the same path; it is registered under the name
// InstantiationPlayerSheet.
void pkControlCamera::InstantiationPlayerSheetText(std::string_view json) {
    InstantiationPlayerSheet(room::Json::parse(json));
}

void pkControlCamera::backToLobby() {
    currentRoomPlayerCount = 0;
    // The room is told while the connection is still open, and the user stays connected for the
    // lobby.
    emitToRoom("leaveTheRoom", {{"roomName", ConfigP::pkRoomName}});
    if (sheetCotent)
        for (std::size_t i = 0; i < sheetCotent->childCount(); ++i) world().destroy(sheetCotent->child(i));
    if (lobbyRoomPanel) lobbyRoomPanel->setActive(false);
}

void pkControlCamera::goBackToApp() {
    // Unlike LobbyCtrl::goToAPP(), this tells the host without a delay.
    closeRoomConnection();
    if (auto* bridge = session::AppToOrvo::Instance) bridge->tellAppBack();
}

void pkControlCamera::update(float dt) {
    auto& touch = world().service<engine::TouchState>();
    float fov = mainCamera ? mainCamera->fieldOfView : 60;
    if (touch.count == 1) {
        // A new press has no earlier position to compare with. Without this check, lifting at 300
        // and touching again at 100 would count as a swipe of -200.
        bool fresh = touch.pressSerial != seenTouch_;
        bool moving = !fresh && touch.x != lastTouchX_;
        float h = fresh ? 0 : touch.x - lastTouchX_;
        seenTouch_ = touch.pressSerial;
        lastTouchX_ = touch.x;
        // A finger that rests changes neither value, so the view goes on turning at its last
        // speed.
        if (moving) {
            // The swipe is limited to 2 either way, so at a rotate speed of 5 the target lies
            // between -10 and 10. From 0 towards 10 with a frame of 0.02 s, x becomes 0.6.
            x = lerp(x, std::clamp(h, -2.0f, 2.0f) * cameraRotateSpeed, 3 * dt);
            fov = lerp(std::clamp(fov, 50.0f, 60.0f), 50, dt);
        }
    } else {
        // Without a single finger the view slows to a gentle drift, 5 * 0.02 = 0.1 degrees per
        // update, and the zoom eases back to 60.
        x = lerp(x, cameraRotateSpeed * 0.02f, 3 * dt);
        fov = lerp(fov, 60, dt);
    }
    if (mainCamera) mainCamera->fieldOfView = fov;
    if (!vehicleRoot) return;
    // Turn about the world's vertical axis through the vehicle.
    engine::Object& view = object();
    engine::Quat turn = engine::fromEuler({0, x, 0});
    engine::Vec3 pivot = vehicleRoot->position();
    // The offset from the vehicle is rotated, so distance and height stay the same. The rotation
    // below takes the same turn from the left, which keeps the vehicle at the same place in the
    // picture.
    view.setPosition(pivot + engine::rotate(turn, view.position() - pivot));
    view.setRotation(turn * view.rotation());
}

std::span<const engine::Operation> pkControlCamera::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&pkControlCamera::showLobbyRoomPanel>("showLobbyRoomPanel"),
        op<&pkControlCamera::InstantiationPlayerSheetText>("InstantiationPlayerSheet"),
        op<&pkControlCamera::backToLobby>("backToLobby"),
        op<&pkControlCamera::goBackToApp>("goBackToApp"),
    };
    return ops;
}

std::span<const engine::Field> pkControlCamera::fields() const {
    static constexpr engine::Field fs[] = {
        engine::fieldOf<pkControlCamera>("currentRoomPlayerCount", [](const pkControlCamera& self) { return engine::fieldText(self.currentRoomPlayerCount); }),
        engine::field<&pkControlCamera::x>("x"),
        engine::field<&pkControlCamera::cameraRotateSpeed>("cameraRotateSpeed"),
        engine::fieldOf<pkControlCamera>("lobbyRoomPanel", [](const pkControlCamera& self) {
             auto* p = self.lobbyRoomPanel;
             return engine::fieldText(p && p->activeInHierarchy());
         }),
        engine::fieldOf<pkControlCamera>("sheets", [](const pkControlCamera& self) {
             auto* c = self.RoomPlayerPanel;
             std::string s;
             for (std::size_t i = 0; c && i < c->childCount(); ++i) {
                 auto* o = c->child(i);
                 // Sheets already marked as gone are left out, as in sheetsShown(), so the ids
                 // match that count.
                 auto* sh = o && !o->gone() ? o->get<sheetItem>() : nullptr;
                 if (!sh) continue;
                 if (!s.empty()) s += ",";
                 s += sh->socketId;
             }
             return s;
         }),
    };
    return fs;
}

} // namespace pk
