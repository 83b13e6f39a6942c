#pragma once
// The parts every rider template has, the track race's and the free ride's alike.
#include "engine/math/vec.hpp"

#include <string>

namespace engine { class World; class Object; }

namespace scenes {

// The name tag over the rider, "NickName/name" (race::setNameTag fills it), `height` above its
// root, and its riding camera "Camera" at `cameraPos` turned by `cameraYaw`, off until the
// ride makes it the view. Returns the camera.
engine::Object& addTagAndCamera(engine::World& w, engine::Object& root, float height, const std::string& name,
                                engine::Vec3 cameraPos, float cameraYaw);

} // namespace scenes
