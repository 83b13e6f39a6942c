/*
 * Gives a rider's root two children, a name tag and a camera. Both are placed in the root's local
 * space, so they move and turn with the rider. The camera is created inactive and returned for
 * callers that need to adjust it.
 */
#include "scenes/rider_parts.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"

namespace scenes {

engine::Object& addTagAndCamera(engine::World& w, engine::Object& root, float height, const std::string& name,
                                engine::Vec3 cameraPos, float cameraYaw) {
    auto& tag = w.create("NickName", &root);
    tag.setLocalPosition({0, height, 0});
    auto& label = w.create("name", &tag);
    auto& text = label.add<engine::Label>();
    text.text = name;
    text.fontSize = 30;
    label.add<engine::WorldLabel>();

    auto& cam = w.create("Camera", &root);
    cam.setLocalPosition(cameraPos);
    cam.setLocalRotation(engine::fromEuler({0, cameraYaw, 0}));
    cam.add<engine::Camera>().fieldOfView = 60;
    cam.setActive(false);
    return cam;
}

} // namespace scenes
