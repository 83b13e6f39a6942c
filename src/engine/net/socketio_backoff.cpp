/*
 * Works out the wait before each reconnection attempt from a counter that next() advances and
 * reset() clears.
 */
#include "engine/net/socketio_backoff.hpp"

#include <algorithm>
#include <cmath>

namespace engine::net {

// A base below 1 ms becomes 1, since doubling zero stays zero, and a maximum below the base is
// raised to it.
SocketIoBackoff::SocketIoBackoff(std::chrono::milliseconds base, std::chrono::milliseconds max, double jitter,
                                 std::uint64_t seed)
    : base_(static_cast<double>(std::max<std::int64_t>(base.count(), 1))),
      max_(static_cast<double>(std::max(max, base).count())),
      jitter_(std::clamp(jitter, 0.0, 1.0)),
      rng_(seed) {}

std::chrono::milliseconds SocketIoBackoff::next() {
    // The exponent is clamped so a long outage never overflows into a zero delay.
    double ms = base_ * std::pow(2.0, static_cast<double>(std::min(attempts_, 30u)));
    if (attempts_ < 1000) ++attempts_;
    if (jitter_ > 0) {
        std::uniform_real_distribution<double> uni(0.0, 1.0);
        double deviation = std::floor(uni(rng_) * jitter_ * ms);
        ms = std::bernoulli_distribution(0.5)(rng_) ? ms + deviation : ms - deviation;
    }
    // With base 1000, maximum 5000 and jitter 0.5, the third call starts from 4000, spreads to
    // between 2001 and 5999, and is cut to at most 5000.
    ms = std::min(ms, max_);
    return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

} // namespace engine::net
