#pragma once
// One entry of the free ride's ranking: avatar, name, rank number and distance of one rider.
// Its distance grows a little every frame between the reports that set it; a pace rider's
// entry only ever grows.
#include "engine/world/behaviour.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace engine { class Label; class Image; }

namespace freeride {

class PlayerRaceResult : public engine::Cloneable<PlayerRaceResult> {
public:
    std::string socketId;
    engine::Label* nickName = nullptr;
    engine::Label* userDistance = nullptr;
    engine::Label* index = nullptr;
    engine::Image* avator = nullptr;
    engine::Image* background = nullptr;
    std::string watchType = "0";
    double distance = 0;
    bool isNpc = false;
    bool isOwn = false;   // the own rider's entry: never removed during a ride
    std::array<double, 4> _speed{0.00012, 0.00025, 0.00021, 0.00027};
    int baseSpeed = 1;

    void changePanelInfo(const nlohmann::json& data);
    // A report's distance for this rider, in the units the report names ("watchType"; the
    // entry keeps the last units it was told when the report names none).
    void takeDistance(float distance, std::string_view senderUnits);
    void changeMeInfo(std::string_view id);
    void distroyMyRankPanel(std::string_view id);
    void showMe();

    void start() override;
    void update(float dt) override;
    void onDestroy() override;
    void remap(const engine::CloneMap& map) override;
    std::string_view typeName() const override { return "PlayerRaceResult"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    long long shownHundredths_ = -1;   // what userDistance shows for a pace rider
};

// The distance a pace rider's entry shows for an accumulated distance: half of it in the boat
// room, in miles when the viewer reads miles.
float shownPaceDistance(double distance);

} // namespace freeride
