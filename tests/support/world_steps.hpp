#pragma once
// Drives a World in virtual time: 60 frames per second, 50 ticks a frame.
#include "engine/world/world.hpp"

namespace test {

inline constexpr engine::Ticks kTps = 3000;
inline constexpr engine::Ticks kFrame = 50;

inline void frames(engine::World& w, int n) {
    for (int i = 0; i < n; ++i) w.frame(kFrame);
}

inline void seconds(engine::World& w, double s) { frames(w, int(s * 60 + 0.5)); }

} // namespace test
