#pragma once
// Float animation parameters ("Speed") that the renderer reads to animate a model.
#include "engine/world/behaviour.hpp"

#include <string>
#include <utility>
#include <vector>

namespace engine {

class Animator : public Cloneable<Animator> {
public:
    std::string_view typeName() const override { return "Animator"; }
    bool wantsUpdate() const override { return false; }
    void setFloat(std::string_view name, float v);
    float getFloat(std::string_view name) const;   // 0 when never set

private:
    std::vector<std::pair<std::string, float>> params_;
};

} // namespace engine
