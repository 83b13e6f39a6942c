#pragma once
// The free ride's dispatcher: hands room data and requests to the rider or rank entry that
// carries a connection id.
#include "room/published_target.hpp"

#include <string>
#include <unordered_set>

namespace engine { class Object; }

namespace freeride {

class BroadMessage : public room::PublishedTarget<BroadMessage, room::RankTarget> {
public:
    engine::Object* NetRealPlayerBox = nullptr;
    engine::Object* RankPanelBox = nullptr;

    void changeNetPlayerPosition(const room::Json& data) override;
    void changePlayerPanelInfo(const room::Json& data) override;
    void changeMePanelInfo(std::string_view id);
    void destroyPlayer(const std::string& socketId) override;
    void destroyPlayers(const std::unordered_set<std::string>& socketIds);   // the entries of all of them, in one walk
    void showClickPlayer(std::string_view scoketId);

    std::string_view typeName() const override { return "BroadMessage"; }
    std::span<const engine::Operation> operations() const override;

private:
    std::string scratch_;   // a member that came as a number, read into kept room
    void destroyPlayerText(std::string_view id) { destroyPlayer(std::string(id)); }
};

} // namespace freeride
