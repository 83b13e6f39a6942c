#include "session/scene_facts.hpp"

namespace session {

namespace {

using enum RideKind;
using enum TrackCamera;

// While the host-facing loading screen shows, `ConfigP.loadSceneName` reads "Loading"; the
// scene registers as "loading", and scene loads ignore letter case.
constexpr SceneFacts kScenes[] = {
    // name         kind        boat   strokes  laps  scale  up   telemetry        endpoint                camera
    {"Loading",      None,       false, false,   2,    {},    "1", kNoReceiver,     {},                     ByDevice},
    {"loadingScene", None,       false, false,   2,    {},    "1", kTrackRider,     {},                     ByDevice},
    {"bike1",        TrackRace,  false, false,   4,    1.0f,  "1", kTrackRider,     {},                     ByDevice},
    {"bike2",        TrackRace,  false, false,   4,    1.0f,  "1", kTrackRider,     {},                     ByDevice},
    {"bike3",        TrackRace,  false, false,   4,    1.0f,  "1", kTrackRider,     {},                     ByDevice},
    {"bike4",        TrackRace,  false, false,   2,    {},    "1", kTrackRider,     {},                     ByDevice},
    {"VRHome",       TrackRace,  false, false,   2,    {},    "1", kTrackRider,     {},                     ByDevice},
    {"boat1",        TrackRace,  true,  true,    3,    {},    "2", kTrackRider,     {},                     Boat},
    {"boat2",        TrackRace,  true,  true,    3,    {},    "2", kTrackRider,     {},                     Boat},
    {"boat3",        TrackRace,  true,  true,    4,    1.5f,  "2", kTrackRider,     {},                     Boat},
    {"boat4",        TrackRace,  true,  true,    4,    1.5f,  "2", kTrackRider,     {},                     Boat},
    // The boat home course keeps the bike camera rows, and its name does not spell "boat" in
    // lower case, which is what shows the stroke counter.
    {"VRBoatHome",   TrackRace,  true,  false,   2,    {},    "2", kTrackRider,     {},                     ByDevice},
    // Bike riders and runners share the road room; rowers have their own. Who rides which, and
    // whether the screen counts strokes, go by rider kind: session/rider_kinds.cpp.
    {"bikeRoom",     FreeRide,   false, false,   2,    {},    "1", kFreeRideRider,  "/sprite/roadRaceRoom", ByDevice},
    {"boatRoom",     FreeRide,   true,  false,   2,    {},    "2", kFreeRideRider,  "/sprite/boatRaceRoom", ByDevice},
    // The head-to-head race goes on using the connection the lobby opened.
    {"Lobby",        Lobby,      false, false,   2,    {},    "1", kTrackRider,     "/sprite/PKRoom",       ByDevice},
    {"bikePkRoom",   HeadToHead, false, false,   2,    {},    "1", kHeadToHeadRace, {},                     ByDevice},
    // Opened by the lobby's free-ride room buttons.
    {"AppLoading",   None,       false, false,   2,    {},    "1", kTrackRider,     {},                     ByDevice},
};

// What the rules give a scene they do not name.
constexpr SceneFacts kOther{{}, None, false, false, 2, {}, "1", kTrackRider, {}, ByDevice};

} // namespace

const SceneFacts& sceneFacts(std::string_view name) {
    for (const SceneFacts& s : kScenes)
        if (s.name == name) return s;
    return kOther;
}

std::span<const SceneFacts> allScenes() { return kScenes; }

} // namespace session
