#pragma once
// The host's scene-type codes: which scene opens, and which machine kind and free-ride rider
// kind go with it. Codes compare as whole texts.
#include <optional>
#include <span>
#include <string_view>

namespace session {

struct SceneCode {
    std::string_view code;
    std::string_view scene;
    std::optional<std::string_view> deviceType;   // unset: unchanged
    std::optional<int> gameModel;                 // unset: unchanged
    bool makesRoomLink = false;                   // the lobby's link is made on this code
};

[[nodiscard]] const SceneCode* findSceneCode(std::string_view code);
std::span<const SceneCode> allSceneCodes();

} // namespace session
