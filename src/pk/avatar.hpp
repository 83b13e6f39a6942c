#pragma once
// Avatar pictures of sheets, rank entries and results: fetched in their small form and set on
// the image when it arrives, if the image is still there.
#include <string>

namespace engine { class World; class Image; }

namespace pk {

inline constexpr const char* kAvatarSuffix = "?imageMogr2/format/jpg/quality/40";

void requestAvatar(engine::World& w, engine::Image* image, const std::string& address);

} // namespace pk
