/*
 * Carries the record panel's traffic with the web service: the avatar picture coming in and the
 * finished ride going out. The upload builds its record from the screen's labels and sample lists
 * at the moment of the call, so these must still show the ride.
 */
#include "race/main_canvas.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"
#include "session/process_records.hpp"
#include "web/sport_record.hpp"
#include "web/web_request.hpp"

namespace race {

// The web service side of the record panel: the avatar picture and the sport record.

void MainCanvas::createRankPlayerAvator(engine::Image* g, const std::string& url) {
    if (!g) return;
    // The callback keeps the object's id, not `g`, because the panel may be destroyed before the
    // picture arrives; it looks the id up again and drops the picture if nothing is found.
    const engine::ObjectId id = g->object().id();
    engine::World& w = world();
    web::webRequest::Instance(w).GetTexture(url + "?imageMogr2/format/jpg/quality/40",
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

web::SportRecord MainCanvas::sportRecord() const {
    web::SportRecord r;
    r.startTime = StartTime;
    // A missing distance label gives "0", a missing calorie label an empty string.
    r.shownDistance = distance ? distance->text : "0";
    r.sumCalorie = calorie ? calorie->text : "";
    r.deviceType = web::deviceTypeFor(web::RideKind::TrackRace, session::ConfigP::loadSceneName);
    r.sumDuration = std::to_string(totalSecond);
    r.turns = Turns;
    r.paceList = PaceList;
    r.rpmList = RpmList;
    return r;
}

void MainCanvas::uploadRecord() {
    // `uploads` rises only when postSportData returns true.
    if (web::postSportData(world(), sportRecord())) ++uploads;
}

} // namespace race
