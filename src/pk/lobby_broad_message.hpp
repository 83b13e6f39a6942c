#pragma once
// Relays room states to the lobby's room buttons and removal requests to the waiting room's
// sheets.
#include "room/published_target.hpp"

namespace engine { class Object; }

namespace pk {

class LobbyBroadMessage : public room::PublishedTarget<LobbyBroadMessage, room::LobbyTarget> {
public:
    engine::Object* RoomContent = nullptr;
    engine::Object* RoomSheet = nullptr;

    void changeBtnState(const room::Json& data) override;
    void destroySheet(const std::string& id) override;

    std::string_view typeName() const override { return "LobbyBroadMessage"; }
    std::span<const engine::Field> fields() const override;
};

} // namespace pk
