#pragma once
// The lobby's waiting room (panel, sheets, participant count), the user's exits from it, and the
// background view that turns around the vehicle. It sits on the lobby's main camera.
#include "engine/world/behaviour.hpp"
#include "room/room_targets.hpp"

#include <cstdint>

namespace engine { class Object; class Camera; }

namespace pk {

class pkControlCamera : public engine::Behaviour, public room::WaitingRoomTarget {
public:
    inline static pkControlCamera* Instance = nullptr;

    float cameraRotateSpeed = 5;
    engine::Object* vehicleRoot = nullptr;
    float x = 0;
    engine::Object* lobbyRoomPanel = nullptr;
    engine::Object* RoomPlayerPanel = nullptr;
    const engine::Object* RoomPlayerItem = nullptr;
    engine::Object* sheetCotent = nullptr;
    engine::Camera* mainCamera = nullptr;   // the view whose field of view follows the touch
    bool openedConnection = false;          // this visit's connection was opened here

    void showLobbyRoomPanel() override;
    void InstantiationPlayerSheet(const room::Json& data) override;
    int sheetsShown() const override;
    void backToLobby();
    void goBackToApp();

    void start() override;
    void update(float dt) override;
    void onDestroy() override;
    std::string_view typeName() const override { return "pkControlCamera"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    void InstantiationPlayerSheetText(std::string_view json);
    std::uint64_t seenTouch_ = 0;
    float lastTouchX_ = 0;
};

// Opens the lobby's connection unless the other lobby controller of this visit already has.
bool openLobbyConnectionOnce(engine::World& w);

} // namespace pk
