#pragma once
// The fingers on the screen, as the pointer input last saw them: how many, where the latest
// one is (reference pixels), and a serial that grows with every new press so a reader can
// tell a fresh touch from one that moved.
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
