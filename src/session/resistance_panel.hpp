#pragma once
// What the session asks of the resistance panel, which lives in the music controls above it:
// every telemetry receiver shows the machine's resistance, and going back to the host hides
// the panel. audio::MusicManager implements it and sets the Instance.
#include <string>

namespace session {

struct ResistancePanel {
    inline static ResistancePanel* Instance = nullptr;
    virtual ~ResistancePanel() = default;
    // A telemetry reading's resistance fields (dragMode, dragValue).
    virtual void applyResistanceReading(const std::string& dragMode, const std::string& dragValue) = 0;
    virtual void hideResistancePanel() = 0;
};

} // namespace session
