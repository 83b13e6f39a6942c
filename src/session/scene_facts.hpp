#pragma once
// Everything that depends on which scene is active, one row per scene. The rides read these
// columns instead of comparing scene names, so adding a scene is one row here plus its content
// builder in scenes/. Names compare exactly, letter case included; a name without a row reads
// the fallback row, which holds what the rules give "any other scene".
#include <optional>
#include <span>
#include <string_view>

namespace session {

enum class RideKind { None, TrackRace, FreeRide, Lobby, HeadToHead };

// The controller that takes the host's telemetry while the scene is active, found by the name
// its Instance is published under; an empty name drops the samples.
struct TelemetryReceiver {
    std::string_view instance;
    std::string_view operation;
};

// Which rows of the track race's riding-camera table apply: the boat courses' own, or the
// rows chosen by the machine kind.
enum class TrackCamera { ByDevice, Boat };

struct SceneFacts {
    std::string_view name;
    RideKind kind;
    bool boat;                          // a rowing scene: slower pace riders, boat upload
    bool strokes;                       // the track race shows the stroke counter (the free ride: by rider kind)
    int laps;                           // track race: crossings of the line that end the race
    std::optional<float> riderScale;    // track race: unset keeps the template's scale
    std::string_view uploadDeviceType;  // "up": the sport record's "deviceType" for this scene's ride
    TelemetryReceiver telemetry;
    std::string_view roomEndpoint;      // path under the room server; empty: opens no connection
    TrackCamera camera;
};

inline constexpr TelemetryReceiver kTrackRider{"movePlayer", "obtainDataByApp"};
inline constexpr TelemetryReceiver kFreeRideRider{"FreeMotionMovePlayer", "obtainDataByBLE"};
inline constexpr TelemetryReceiver kHeadToHeadRace{"pkInit", "obtainDataByApp"};
inline constexpr TelemetryReceiver kNoReceiver{};

// The endpoint of a connection made from a scene whose row names none.
inline constexpr std::string_view kDefaultRoomEndpoint = "/sprite/boatRaceRoom";

// The row of `name`, or the fallback row.
[[nodiscard]] const SceneFacts& sceneFacts(std::string_view name);
// Every scene of the module, the loading screens included.
std::span<const SceneFacts> allScenes();

} // namespace session
