/*
 * Keeps named floats in a list searched in order, and sums |Speed| times dt into the distance
 * travelled on each update.
 */
#include "engine/anim/animator.hpp"

#include <cmath>

namespace engine {

// Speed -2 over 0.5 s adds 1.
void Animator::update(float dt) { travelled_ += double(std::abs(speed_)) * double(dt); }

void Animator::setFloat(std::string_view name, float v) {
    if (name == "Speed") speed_ = v;
    for (auto& [n, val] : params_)
        if (n == name) { val = v; return; }
    params_.emplace_back(std::string(name), v);
}

float Animator::getFloat(std::string_view name) const {
    for (auto& [n, val] : params_)
        if (n == name) return val;
    return 0;
}

} // namespace engine
