#pragma once
// Seedable random draws. Whole-number draws exclude the upper bound; float draws include both
// ends. One run seed derives every generator by stream name, so a seeded run repeats exactly.
#include <cstdint>
#include <random>
#include <string_view>

namespace engine {

class Rng {
public:
    explicit Rng(std::uint64_t seed = 1) : gen_(seed) {}
    int range(int lo, int hiExclusive);                // lo when the range is empty
    float range(float lo, float hiInclusive);
    double unit() { return double(gen_()) / double(std::mt19937_64::max()); }  // [0, 1]
    std::uint64_t next() { return gen_(); }

private:
    std::mt19937_64 gen_;
};

std::uint64_t deriveSeed(std::uint64_t runSeed, std::string_view stream);

} // namespace engine
