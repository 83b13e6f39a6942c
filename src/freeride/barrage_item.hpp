#pragma once
// One chat line flying once across the ride screen from right to left, then gone.
#include "engine/ui/widgets.hpp"

#include <string>

namespace freeride {

class BarrageItem : public engine::Cloneable<BarrageItem> {
public:
    std::string text;
    engine::Label* currentText = nullptr;
    float fontLength = 0;
    float speed = 200;   // reference pixels a second: about 9 s across the screen
    // Width of the screen the item starts beyond (0: the world's screen, as wide as the
    // window shows it); the flying area is measured from its centre.
    float screenWidth = 0;
    static constexpr float kGoneAt = -750;
    // The band the lines fly in, as insets from the safe area's bottom and top edges
    // (reference pixels), clear of the panels there; it holds lanes of kLaneHeight.
    float bandBottom = 0, bandTop = 0;
    static constexpr float kLaneHeight = 84;
    static constexpr float kLaneGap = 40;   // between two lines of a lane

    void start() override;
    void update(float dt) override;
    std::string_view typeName() const override { return "BarrageItem"; }
    std::span<const engine::Field> fields() const override;

private:
    // The lane for a line whose height was drawn as `y` (-200 to 220), and how far right of
    // `x` it must start to keep clear of the line before it in that lane.
    void takeLane(float y, float x, float& laneY, float& startX) const;
};

// Characters as counted by the item: UTF-16 code units of the UTF-8 text.
std::size_t utf16Length(std::string_view utf8);

} // namespace freeride
