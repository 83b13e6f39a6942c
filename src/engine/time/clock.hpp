#pragma once
// Time counted in exact integer ticks, so timers never drift. In virtual time a tick is
// 1/(50 x fps) s: a frame is 50 ticks and the 0.02 s fixed step is fps ticks, both exact.
#include <cmath>
#include <cstdint>

namespace engine {

using Ticks = std::int64_t;

class Clock {
public:
    explicit Clock(Ticks ticksPerSecond = 3000) : tps_(ticksPerSecond) {}

    Ticks ticksPerSecond() const { return tps_; }
    Ticks now() const { return now_; }
    double seconds() const { return double(now_) / double(tps_); }
    Ticks toTicks(double seconds) const { return Ticks(std::llround(seconds * double(tps_))); }
    double toSeconds(Ticks t) const { return double(t) / double(tps_); }
    Ticks fixedStep() const { return tps_ / 50; }

    void advance(Ticks dt) { now_ += dt; }

private:
    Ticks tps_;
    Ticks now_ = 0;
};

} // namespace engine
