#pragma once
// Avatar pictures of sheets, rank entries, results and record panels: fetched in their small
// form from the image host and set on the image when it arrives, if the image is still there.
#include <string>

namespace engine { class World; class Image; }

namespace web {

inline constexpr const char* kAvatarSuffix = "?imageMogr2/format/jpg/quality/40";

void requestAvatar(engine::World& w, engine::Image* image, const std::string& address);

} // namespace web
