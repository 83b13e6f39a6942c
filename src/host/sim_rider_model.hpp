#pragma once
// The simulated rider on the exercise machine: follows a target speed profile with some lag,
// and produces the readings a machine would report, as telemetry lines.
#include "engine/util/rng.hpp"
#include "host/sim_profile.hpp"

#include <string>
#include <string_view>

namespace host {

enum class Machine { Bike, Boat, Treadmill };

// The machine a scene-type code rides on.
Machine machineForScene(std::string_view sceneCode);

struct RiderSettings {
    SpeedProfile profile = SpeedProfile::standard();
    Machine machine = Machine::Bike;
    bool imperial = false;
    int dragLevel = 10;           // resistance level at the start
    double wobble = 0.3;          // km/h of reading-to-reading noise on the shown speed
};

class RiderModel {
public:
    RiderModel(RiderSettings settings, engine::Rng rng);

    // Moves the ride on by dt seconds.
    void advance(double dt);
    // The machine was told a new resistance level; clamped to the panel's 0 to 100.
    void setDragLevel(int level);

    // The current reading: speed,calorie,distance,cadence,heartRate,unitFlag,turns,seconds,dragMode,dragValue.
    std::string telemetryLine();

    double elapsed() const { return elapsed_; }
    double speedKmh() const { return speed_; }          // smoothed, without the noise
    double distanceKm() const { return distanceKm_; }
    double calories() const { return calories_; }
    double cadence() const { return cadence_; }
    double heartRate() const { return heartRate_; }
    long long strokes() const { return settings_.machine == Machine::Boat ? (long long)strokes_ : 0; }
    long long machineSeconds() const;                     // whole seconds, at least 1 once riding
    int dragLevel() const { return settings_.dragLevel; }
    const RiderSettings& settings() const { return settings_; }

private:
    double target() const;
    double cadenceFor(double kmh) const;

    RiderSettings settings_;
    engine::Rng rng_;
    double elapsed_ = 0, speed_ = 0, distanceKm_ = 0, calories_ = 0, cadence_ = 0, heartRate_ = 72, strokes_ = 0;
};

} // namespace host
