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

    void start() override;
    void update(float dt) override;
    std::string_view typeName() const override { return "BarrageItem"; }
    std::span<const engine::Field> fields() const override;
};

// Characters as counted by the item: UTF-16 code units of the UTF-8 text.
std::size_t utf16Length(std::string_view utf8);

} // namespace freeride
