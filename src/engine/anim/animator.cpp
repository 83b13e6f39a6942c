/*
 * Keeps named floats in a list searched from the front; setting a known name overwrites it, so
 * names stay unique.
 */
#include "engine/anim/animator.hpp"

namespace engine {

void Animator::setFloat(std::string_view name, float v) {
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
