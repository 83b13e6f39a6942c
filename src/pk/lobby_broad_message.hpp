#pragma once
// Relays room states to the lobby's room buttons and removal requests to the waiting room's
// sheets.
#include "engine/world/behaviour.hpp"
#include "room/room_targets.hpp"

namespace engine { class Object; }

namespace pk {

class LobbyBroadMessage : public engine::Behaviour, public room::LobbyTarget {
public:
    inline static LobbyBroadMessage* Instance = nullptr;
    engine::Object* RoomContent = nullptr;
    engine::Object* RoomSheet = nullptr;

    void changeBtnState(const room::Json& data) override;
    void destroySheet(const std::string& id) override;

    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "LobbyBroadMessage"; }
    std::span<const engine::Field> fields() const override;
};

} // namespace pk
