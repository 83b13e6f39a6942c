#pragma once
// Float animation parameters ("Speed") that the renderer reads to animate a model, and how far
// "Speed" has carried the animation, from which it poses a rider's pedal or stroke cycle.
#include "engine/world/behaviour.hpp"

#include <string>
#include <utility>
#include <vector>

namespace engine {

class Animator : public Cloneable<Animator> {
public:
    std::string_view typeName() const override { return "Animator"; }
    void update(float dt) override;
    void setFloat(std::string_view name, float v);
    float getFloat(std::string_view name) const;   // 0 when never set
    // The integral of |Speed| over module time. Module state, not the renderer's: a renderer
    // made again (the host's context was lost) or one drawn at any rate shows the same pose at
    // the same moment.
    double travelled() const { return travelled_; }

private:
    std::vector<std::pair<std::string, float>> params_;
    float speed_ = 0;   // "Speed" of params_, which every frame reads: no name compare for it
    double travelled_ = 0;
};

} // namespace engine
