#pragma once
// The fingers on the screen, as the pointer input last saw them: how many are down, where the
// latest pressed of them is (reference pixels), and a serial that grows with every new press
// and whenever x, y start following another finger (the latest one lifted), so a reader can
// tell a fresh touch from one that moved. A reader that drags with one finger looks at count 1.
#include <cstdint>

namespace engine {

class World;

struct TouchState {
    explicit TouchState(World&) {}
    int count = 0;
    float x = 0, y = 0;
    std::uint64_t pressSerial = 0;
};

} // namespace engine
