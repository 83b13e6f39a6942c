#pragma once
// Identities of the computer-paced riders. The sizes matter: the race set-ups index into them.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace session {

inline constexpr std::size_t kTrackRaceNameCount = 74;
inline constexpr std::size_t kFreeRideNameCount = 74;
inline constexpr std::size_t kFreeRideAvatarCount = 32;

const std::array<std::string_view, kTrackRaceNameCount>& trackRaceNames();
const std::array<std::string_view, kFreeRideNameCount>& freeRideNames();
// Avatar addresses on the image host: <imageHost>/avatars/<n>.jpg, n = 0..31.
std::vector<std::string> freeRideAvatars(const std::string& imageHost);

} // namespace session
