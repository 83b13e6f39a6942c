#include "session/scene_codes.hpp"

namespace session {

namespace {
// The one list of codes: the simulator's choices and the tests read it, so a new code is one row.
constexpr SceneCode kCodes[] = {
    {"1", "bike1", "bike", {}},
    {"2", "bike2", "bike", {}},
    {"3", "bike3", "bike", {}},
    {"4", "bike4", "bike", {}},
    {"5", "VRHome", "bike", {}},
    {"6", "bikeRoom", {}, 0},
    {"7", "boat1", "boat", {}},
    {"8", "boat2", "boat", {}},
    {"9", "VRBoatHome", "boat", {}},
    {"10", "boatRoom", {}, 1},
    {"11", "Lobby", {}, {}, true},
    {"12", "bike1", "running", {}},
    {"13", "bike3", "running", {}},
    {"14", "bike4", "running", {}},
    {"15", "bikeRoom", "running", 2},
    {"16", "boat3", "boat", {}},
    {"17", "boat4", "boat", {}},
};
} // namespace

std::span<const SceneCode> allSceneCodes() { return kCodes; }

const SceneCode* findSceneCode(std::string_view code) {
    for (auto& c : kCodes)
        if (c.code == code) return &c;
    return nullptr;
}

} // namespace session
