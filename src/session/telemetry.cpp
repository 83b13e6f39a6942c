/*
 * Turns one text line from the host into a RideTelemetry and writes the parts the ride screens
 * share. parseTelemetry gives a full reading or nothing, so applyCommonRules has no half-filled
 * reading to deal with. Besides the widgets, the rules change the unit flag in ConfigP and the
 * shared resistance panel.
 */
#include "session/telemetry.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/object.hpp"
#include "session/process_records.hpp"
#include "session/resistance_panel.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace session {

std::optional<RideTelemetry> parseTelemetry(std::string_view line) {
    std::array<std::string_view, 10> f;   // fields after the tenth are read past, not kept
    if (engine::text::splitInto(line, ',', f) < f.size()) return std::nullopt;
    auto speed = engine::text::parseFloat(f[0]);   // finite, or the reading is malformed
    auto seconds = engine::text::parseInt(f[7]);
    if (!speed || !seconds) return std::nullopt;
    // The machine's clock is a 32-bit field: a wider value would wrap on the screen.
    if (*seconds < std::numeric_limits<std::int32_t>::min() || *seconds > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    RideTelemetry t;
    t.speed = *speed;
    t.speedText = f[0];
    t.calorie = f[1];
    t.distance = f[2];
    t.cadence = f[3];
    t.heartRate = f[4];
    t.unitFlag = f[5];
    t.turns = f[6];
    // The parsed number was only a check; the host's text is what goes on.
    t.seconds = f[7];
    t.dragMode = f[8];
    t.dragValue = f[9];
    return t;
}

// Works on both signs: -3.4e38 becomes -300, while 12.5 stays 12.5.
float plausibleSpeed(float speed) { return std::clamp(speed, -kMaxReadingSpeed, kMaxReadingSpeed); }

static void setText(engine::Label* l, const std::string& s) { if (l) l->text = s; }

void applyCommonRules(const RideTelemetry& t, const TelemetryScreen& s) {
    setText(s.calorie, t.calorie);
    setText(s.distance, t.distance);
    setText(s.cadence, t.cadence);

    // Only the exact text "0" hides the panel, and the value label then keeps its last text.
    if (t.heartRate == "0") {
        if (s.heartRatePanel) s.heartRatePanel->setActive(false);
    } else {
        if (s.heartRatePanel) s.heartRatePanel->setActive(true);
        setText(s.heartRateValue, t.heartRate);
    }

    // With another flag, the labels and ConfigP::watchType stay as the last valid one left them.
    if (t.unitFlag == "1" || t.unitFlag == "0") {
        bool imperial = t.unitFlag == "1";
        ConfigP::watchType = t.unitFlag;
        for (auto* l : s.speedUnitLabels) setText(l, imperial ? "Mph" : "Km/h");
        for (auto* l : s.distanceUnitLabels) setText(l, imperial ? "Miles" : "Km");
    }

    // Stored even when "0". The panel is not hidden here: a later "0" leaves it showing the last
    // count.
    if (s.turns) *s.turns = t.turns;
    if (t.turns != "0" && s.showStrokes) {
        if (s.countsPanel) s.countsPanel->setActive(true);
        setText(s.countsText, t.turns);
    }

    if (auto* panel = ResistancePanel::Instance) panel->applyResistanceReading(t.dragMode, t.dragValue);
}

} // namespace session
