#pragma once
// One machine reading from the host: ten comma-separated fields, fields after the tenth ignored.
// A line with fewer than ten fields, a speed that is not a finite number or a seconds field that
// is not a whole number within 32 bits is rejected whole.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine { class Label; class Object; }

namespace session {

struct RideTelemetry {
    float speed = 0;
    std::string speedText, calorie, distance, cadence, heartRate, unitFlag, turns, seconds, dragMode, dragValue;
};

[[nodiscard]] std::optional<RideTelemetry> parseTelemetry(std::string_view line);

// A reading's speed as a rider takes it: as sent, up to a magnitude no home machine reports
// (km/h or mph alike). A finite but absurd speed (-3.4e38) would otherwise carry the rider
// round a track many times before the next reading, a second later.
inline constexpr float kMaxReadingSpeed = 300;
[[nodiscard]] float plausibleSpeed(float speed);

// What one ride screen lets the common rules write. Null entries are skipped.
struct TelemetryScreen {
    engine::Label* calorie = nullptr;
    engine::Label* distance = nullptr;
    engine::Label* cadence = nullptr;
    engine::Object* heartRatePanel = nullptr;
    engine::Label* heartRateValue = nullptr;
    // Fixed room, so a reading builds its screen without allocating.
    std::array<engine::Label*, 4> speedUnitLabels{};     // "Mph" / "Km/h"
    std::array<engine::Label*, 4> distanceUnitLabels{};  // "Miles" / "Km"
    std::string* turns = nullptr;
    engine::Object* countsPanel = nullptr;          // stroke counter, boat rides only
    engine::Label* countsText = nullptr;
    bool showStrokes = false;
};

// The rules every receiver applies to an accepted reading: labels, units, heart rate, strokes
// and the shared resistance panel. Speed and time are the receiver's own business.
void applyCommonRules(const RideTelemetry& t, const TelemetryScreen& screen);

} // namespace session
