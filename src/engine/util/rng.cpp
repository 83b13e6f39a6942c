/*
 * Draws bounded numbers from one generator and mixes a run seed with a stream name into a new
 * seed.
 */
#include "engine/util/rng.hpp"

namespace engine {

int Rng::range(int lo, int hi) {
    // An empty range returns without advancing the generator.
    if (hi <= lo) return lo;
    // Widened first, since -2000000000 to 2000000000 spans more than an int holds.
    auto span = std::uint64_t(std::int64_t(hi) - lo);
    return int(std::int64_t(lo) + std::int64_t(gen_() % span));
}

float Rng::range(float lo, float hi) {
    if (hi <= lo) return lo;
    return lo + float(unit()) * (hi - lo);
}

std::uint64_t deriveSeed(std::uint64_t runSeed, std::string_view stream) {
    // FNV-1a over the stream name, then splitmix to spread the bits.
    std::uint64_t h = 1469598103934665603ull;
    for (char c : stream) { h ^= static_cast<unsigned char>(c); h *= 1099511628211ull; }
    std::uint64_t z = runSeed ^ h;
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

} // namespace engine
