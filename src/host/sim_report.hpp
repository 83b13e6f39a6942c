#pragma once
// What the simulated host knows about the ride: read from the module's published fields while
// the race screen is up, shown as a one-line progress display and as the closing summary.
#include "host/runtime.hpp"

#include <optional>
#include <string>
#include <vector>

namespace host {

struct RaceView {
    bool inRace = false;             // a track race's or a free ride's controllers are up
    bool freeRide = false;           // a shared free ride: it ends when the rider leaves it
    bool started = false, complete = false;
    int crossings = 0, crossingsNeeded = 0;
    int rank = 0, riders = 0;        // the user's place in the live (or final) ranking; 0: none yet
    std::vector<std::string> ranking;
    std::string distance, distanceUnit;
    int seconds = 0;                 // the race screen's ride time
    std::string turns;
    int uploads = 0;
};

// Reads the race from the module; `inRace` false when no track race is showing.
RaceView readRace(Runtime& rt);

// The user's row is the one marked with '*'; returns its place from 1, or 0.
int markedPlace(const std::string& rows, std::vector<std::string>* names);

std::string clockText(long long seconds);  // 4:05, 1:02:03

struct Summary {
    std::string ending;              // "backToApp", or why the run stopped before it
    std::string scene, sceneCode;
    RaceView race;                   // the last view of the race
    std::string lastLine;            // the last telemetry line sent
    long long readings = 0;
    std::string upload;              // what became of the record upload
};

// What became of the record upload, from what the module showed and logged.
struct UploadFacts {
    bool raceComplete = false;
    int uploads = 0;                     // records the race screen sent
    std::vector<std::string> errors;     // errors the module logged after the finish
    bool networkTimedOut = false;        // requests were still pending when the sim left
    double networkWait = 0;
    bool freeRide = false;               // a free ride saves nothing under half a unit
};
std::string uploadOutcome(const UploadFacts& f);

std::string summaryText(const Summary& s);
std::string progressText(const RaceView& v, const std::string& lastLine, double rideSeconds);

} // namespace host
