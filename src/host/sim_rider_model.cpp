/*
 * Simulates a rider whose speed and heart rate drift towards their goals, and prints the state as
 * telemetry lines. Time passes only in advance, which updates speed first because distance,
 * cadence, calories and heart rate build on it. The state is kept in metric units, and miles
 * appear only when a line is written.
 */
#include "host/sim_rider_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

namespace {
constexpr double kKmPerMile = 1.609344;
constexpr double kSpeedLag = 4;       // seconds: legs do not jump to a new speed
constexpr double kHeartLag = 20;      // seconds: the heart follows more slowly still
constexpr double kRestingHeart = 72;

std::string fixed(double v, int decimals) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Closes a share of the gap that depends on dt / lag: with a lag of 4 s, a 4 s step covers about
// 63 % of it. Towards a fixed goal, two short steps land where one long step would, so the frame
// rate does not change the result.
double approach(double value, double goal, double dt, double lag) {
    return value + (goal - value) * (1 - std::exp(-dt / lag));
}
}

Machine machineForScene(std::string_view code) {
    for (std::string_view c : {"7", "8", "9", "10", "16", "17"})
        if (code == c) return Machine::Boat;
    for (std::string_view c : {"12", "13", "14", "15"})
        if (code == c) return Machine::Treadmill;
    return Machine::Bike;
}

RiderModel::RiderModel(RiderSettings settings, engine::Rng rng) : settings_(std::move(settings)), rng_(rng) {
    // Goes through the setter so that the starting level is clamped like later ones.
    setDragLevel(settings_.dragLevel);
}

void RiderModel::setDragLevel(int level) { settings_.dragLevel = std::clamp(level, 0, 100); }

double RiderModel::target() const {
    // Harder than the starting level costs a little speed, easier gains a little.
    double factor = std::clamp(1 - 0.004 * (settings_.dragLevel - 10), 0.6, 1.05);
    // At level 20 the factor is 1 - 0.004 * 10 = 0.96, so a target of 25 km/h becomes 24.
    return settings_.profile.targetAt(elapsed_) * factor;
}

double RiderModel::cadenceFor(double kmh) const {
    if (kmh < 0.5) return 0;
    switch (settings_.machine) {
    case Machine::Boat: return std::min(12 + kmh * 0.6, 40.0);         // strokes a minute
    case Machine::Treadmill: return std::min(140 + kmh * 2, 200.0);    // steps a minute
    case Machine::Bike: break;
    }
    return std::min(kmh * 3.4, 130.0);                                  // pedal turns a minute
}

void RiderModel::advance(double dt) {
    // Also turns away NaN, which would otherwise spread into the running totals.
    if (!(dt > 0)) return;
    double before = speed_;
    // The target is read before elapsed_ moves on, so the step aims at the profile's speed at its
    // beginning.
    speed_ = std::max(0.0, approach(speed_, target(), dt, kSpeedLag));
    double mean = (before + speed_) / 2;
    elapsed_ += dt;
    distanceKm_ += mean * dt / 3600;
    cadence_ = cadenceFor(speed_);
    if (settings_.machine == Machine::Boat) strokes_ += cadence_ * dt / 60;
    double load = std::clamp(1 + 0.01 * (settings_.dragLevel - 10), 0.5, 2.0);
    calories_ += 22 * mean * load * dt / 3600 + 80 * dt / 3600;   // kcal: effort plus the body at rest
    heartRate_ = approach(heartRate_, kRestingHeart + 3.5 * speed_, dt, kHeartLag);
}

long long RiderModel::machineSeconds() const {
    // The floor of 1 holds from the start: 0.4 s gives 1, and 12.9 s gives 12.
    return std::max(1LL, (long long)std::floor(elapsed_));
}

std::string RiderModel::telemetryLine() {
    double shown = speed_;
    // The noise goes into the printed speed alone, so distance and calories stay smooth; at 1 km/h
    // or below none is drawn.
    if (settings_.wobble > 0 && speed_ > 1) shown = std::max(0.0, speed_ + rng_.range(-float(settings_.wobble), float(settings_.wobble)));
    double unit = settings_.imperial ? 1 / kKmPerMile : 1;
    std::string l;
    // The order of fields matters to readers: speedOf in the report takes the first as speed and
    // the sixth as the unit flag. In imperial, 32 km/h is written as 19.9.
    l += fixed(shown * unit, 1) + ",";
    l += fixed(std::floor(calories_), 0) + ",";
    l += fixed(distanceKm_ * unit, 2) + ",";
    l += fixed(std::round(cadence_), 0) + ",";
    l += fixed(std::round(heartRate_), 0) + ",";
    l += std::string(settings_.imperial ? "1" : "0") + ",";
    l += std::to_string(strokes()) + ",";
    l += std::to_string(machineSeconds()) + ",";
    l += "14," + std::to_string(settings_.dragLevel);
    return l;
}

} // namespace host
