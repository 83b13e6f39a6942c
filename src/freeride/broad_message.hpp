#pragma once
// The free ride's dispatcher: hands room data and requests to the rider or rank entry that
// carries a connection id.
#include "engine/world/behaviour.hpp"
#include "room/room_targets.hpp"

#include <string>

namespace engine { class Object; }

namespace freeride {

class BroadMessage : public engine::Behaviour, public room::RankTarget {
public:
    inline static BroadMessage* Instance = nullptr;

    engine::Object* NetRealPlayerBox = nullptr;
    engine::Object* RankPanelBox = nullptr;

    void changeNetPlayerPosition(const room::Json& data) override;
    void changePlayerPanelInfo(const room::Json& data) override;
    void changeMePanelInfo(std::string_view id);
    void destroyPlayer(const std::string& socketId) override;
    void showClickPlayer(std::string_view scoketId);

    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "BroadMessage"; }
    std::span<const engine::Operation> operations() const override;

private:
    void destroyPlayerText(std::string_view id) { destroyPlayer(std::string(id)); }
};

} // namespace freeride
