/*
 * Passes a room's state to the room buttons by a typed call and a sheet's removal to the sheet
 * container by a named broadcast. Both run inside the world's guarded call, where a container that
 * is not set is raised as an error.
 */
#include "pk/lobby_broad_message.hpp"

#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "pk/lobby_room_item.hpp"

namespace pk {

void LobbyBroadMessage::changeBtnState(const room::Json& data) {
    // Typed call to every room button below the container; other objects are skipped.
    world().guarded("changeBtnState", [&] {
        if (!RoomContent) throw std::runtime_error("no room button container");
        std::vector<lobbyRoomItem*> items;
        RoomContent->getAllInChildren(items);
        // The list was filled before the first call, so a button that changes the object tree does
        // not disturb the loop.
        for (auto* item : items)
            if (!item->object().gone()) item->changeBtnColor(data);
    });
}

void LobbyBroadMessage::destroySheet(const std::string& id) {
    world().guarded("destroySheet", [&] {
        if (!RoomSheet) throw std::runtime_error("no sheet container");
        world().broadcast(*RoomSheet, "destroyMyself", id);
    });
}

std::span<const engine::Field> LobbyBroadMessage::fields() const {
    static constexpr engine::Field fs[] = {
        engine::fieldOf<LobbyBroadMessage>("rooms", [](const LobbyBroadMessage& self) {
             // Unlike the two relays, reading this field without a container is no error: the list
             // is then empty.
             auto* c = self.RoomContent;
             std::vector<lobbyRoomItem*> items;
             if (c) c->getAllInChildren(items);
             return engine::text::join(items, [](const lobbyRoomItem* r) {
                 return r->roomName + ":" + std::to_string(r->roomCount) + ":" + engine::fieldText(r->canJoin);
             });
         }),
    };
    return fs;
}

} // namespace pk
