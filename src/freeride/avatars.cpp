#include "freeride/free_motion_init.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/player_race_result.hpp"
#include "session/process_records.hpp"
#include "session/rider_kinds.hpp"
#include "web/web_request.hpp"

namespace freeride {

// The two pictures of the free ride: the avatar floating over the own rider and the avatar of
// a rank entry. A download that fails leaves the picture as it was; the web helper logs it.

void FreeMotionInit::createPlayerAvator(engine::Object* g, const std::string& url) {
    if (!g) return;
    const engine::ObjectId id = g->id();
    engine::World& w = world();
    web::webRequest::Instance(w).GetTexture(url, [&w, id](std::shared_ptr<const engine::image::Texture> t) {
        if (!t || t->width <= 0 || t->height <= 0) return;
        engine::Object* rider = w.byId(id);
        auto* pc = rider ? rider->get<FreeMotionPlayerCtrl>() : nullptr;
        auto* sprite = pc && pc->avator ? pc->avator->get<engine::SpriteRenderer>() : nullptr;
        if (!sprite) {
            w.log().error("avatar arrived for a rider without a picture holder");
            return;
        }
        sprite->sprite = std::move(t);
        const session::AvatarPlace& look = session::riderKind(session::RaceConfig::GameModel).avatar;
        sprite->width = sprite->height = look.size;
        pc->avator->setLocalPosition(look.at);
    });
}

void FreeMotionInit::createRankPlayerAvator(PlayerRaceResult* g, const std::string& url) {
    if (!g) return;
    const engine::ObjectId id = g->object().id();
    engine::World& w = world();
    web::webRequest::Instance(w).GetTexture(url + "?imageMogr2/format/jpg/quality/40", [&w, id](std::shared_ptr<const engine::image::Texture> t) {
        if (!t || t->width <= 0) return;
        engine::Object* o = w.byId(id);
        auto* e = o ? o->get<PlayerRaceResult>() : nullptr;
        if (!e) return;   // the entry went while its picture was on the way
        if (!e->avator) {
            w.log().error("rank entry without an avatar image");
            return;
        }
        e->avator->texture = std::move(t);
        e->avator->color = {1, 1, 1, 1};
    });
}

} // namespace freeride
