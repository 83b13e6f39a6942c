#pragma once
// Reconnection delays as the reference JS client computes them: base * 2^attempt, spread by
// +-jitter at random, capped at the maximum (after the spread).
#include <chrono>
#include <random>

namespace engine::net {

class SocketIoBackoff {
public:
    SocketIoBackoff(std::chrono::milliseconds base, std::chrono::milliseconds max, double jitter,
                    std::uint64_t seed);

    std::chrono::milliseconds next();
    void reset() { attempts_ = 0; }
    unsigned attempts() const { return attempts_; }

private:
    double base_, max_, jitter_;
    unsigned attempts_ = 0;
    std::mt19937_64 rng_;
};

} // namespace engine::net
