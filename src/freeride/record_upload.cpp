/*
 * Fetches the avatar picture for the record panel and posts the ride's figures to the web service.
 * The picture arrives through a callback, so the panel is looked up again on arrival; the record
 * is filled from the labels and counters held by this controller.
 */
#include "freeride/free_motion_ui_ctrl.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"
#include "session/process_records.hpp"
#include "session/scene_facts.hpp"
#include "web/sport_record.hpp"
#include "web/web_request.hpp"

namespace freeride {

// The web service side of the end record panel: the avatar picture and the sport record.

void FreeMotionUICtrl::loadRecordAvatar() {
    if (!recordAvatar) return;
    // The id is kept instead of the widget pointer, because the panel may be destroyed before the
    // picture arrives; byId then finds nothing and the picture is dropped.
    const engine::ObjectId id = recordAvatar->object().id();
    engine::World& w = world();
    web::webRequest::Instance(w).GetTexture(session::ConfigP::avatar + "?imageMogr2/format/jpg/quality/40",
                                            [&w, id](std::shared_ptr<const engine::image::Texture> t) {
                                                engine::Object* o = w.byId(id);
                                                auto* img = o ? o->get<engine::Image>() : nullptr;
                                                if (!img) {
                                                    w.log().error("avatar arrived for a record panel that is gone");
                                                    return;
                                                }
                                                img->texture = std::move(t);
                                            });
}

void FreeMotionUICtrl::uploadRecord(float) {
    web::SportRecord r;
    r.startTime = StartTime;
    // A missing distance label uploads as "0", a missing calorie label as empty text.
    r.shownDistance = distance ? distance->text : "0";
    r.sumCalorie = calorie ? calorie->text : "";
    r.deviceType = std::string(session::sceneFacts(session::ConfigP::loadSceneName).uploadDeviceType);
    r.sumDuration = std::to_string(timeSpend);
    r.turns = Turns;
    r.paceList = PaceList;
    r.rpmList = RpmList;
    if (web::postSportData(world(), r)) ++uploads;
}

} // namespace freeride
