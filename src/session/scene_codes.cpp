/*
 * Looks a host code up in a fixed table and gives its row, or null for a code without one. The
 * table is static, so the pointer stays valid for the whole run.
 */
#include "session/scene_codes.hpp"

#include <array>

namespace session {

const SceneCode* findSceneCode(std::string_view code) {
    // Empty braces leave a setting unchanged: code 5 sets only the device type, code 6 only
    // gameModel 0.
    static constexpr std::array<SceneCode, 17> table = {{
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
    }};
    for (auto& c : table)
        if (c.code == code) return &c;
    return nullptr;
}

} // namespace session
