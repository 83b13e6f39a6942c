/*
 * Fetches a picture and sets it on an image if the image's object still exists.
 */
#include "web/avatar.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"
#include "web/web_request.hpp"

namespace web {

void requestAvatar(engine::World& w, engine::Image* image, const std::string& address) {
    if (!image) return;
    // The answer may come after the object is gone, so the callback looks it up by id and holds no
    // pointer.
    const engine::ObjectId id = image->object().id();
    webRequest::Instance(w).GetTexture(address + kAvatarSuffix, [&w, id](std::shared_ptr<const engine::image::Texture> t) {
        engine::Object* o = w.byId(id);
        auto* img = o && !o->gone() ? o->get<engine::Image>() : nullptr;
        if (!img) {
            w.log().error("an avatar arrived for an entry that is gone");
            return;
        }
        img->texture = std::move(t);
    });
}

} // namespace web
