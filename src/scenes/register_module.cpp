#include "scenes/register_module.hpp"

#include "audio/music_manager.hpp"
#include "diag/logout.hpp"
#include "engine/world/world.hpp"
#include "scenes/holder_templates.hpp"
#include "scenes/loading_scenes.hpp"
#include "scenes/placeholder_scenes.hpp"
#include "scenes/track_scenes.hpp"
#include "race/main_canvas.hpp"
#include "race/move_player.hpp"
#include "race/race_init.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/app_to_orvo.hpp"
#include "session/loading.hpp"
#include "session/process_records.hpp"

namespace scenes {

void registerModule(engine::World& w, const session::Deployment& deployment) {
    session::resetProcessRecords(deployment);
    session::publishProcessRecords(w);
    diag::Logout::mLines.clear();
    diag::Logout::mWriteTxt.clear();
    diag::Logout::droppedMessages = 0;

    w.addInstance("AppToOrvo", [] { return session::AppToOrvo::Instance; });
    w.addInstance("FlutterManager", [] { return session::FlutterManager::Instance; });
    w.addInstance("Loading", [] { return session::Loading::Instance; });
    w.addInstance("MusicManager", [] { return audio::MusicManager::Instance; });

    w.addInstance("movePlayer", [] { return race::movePlayer::instance; });
    w.addInstance("Init", [] { return race::Init::Instance; });
    w.addInstance("MainCanvas", [] { return race::MainCanvas::Instance; });
    // The room link is made on first use; the host and tests may reach it before any lobby.
    w.addInstance("RaceSocketCtrl", [&w]() -> engine::Behaviour* { return &room::RaceSocketCtrl::ensure(w); });

    addHolderTemplates(w);
    w.scenes().add("loading", buildLoading);
    w.scenes().add("loadingScene", buildLoadingScene);
    addTrackScenes(w);
    addPlaceholderScenes(w);   // the scenes that have no content of their own yet

    w.loadScene("loading");
}

} // namespace scenes
