/*
 * Brings a World to the point where the module can run, in one ordered pass. Process-wide records
 * and log buffers are reset first, so nothing from an earlier registration in the same process
 * shows through. Then come the directory that maps controller names to live instances, the makers
 * for the lasting holders, the templates and the scenes. Opening the first scene is the last step,
 * because it may ask for anything registered before it.
 */
#include "scenes/register_module.hpp"

#include "audio/music_manager.hpp"
#include "diag/logout.hpp"
#include "engine/world/world.hpp"
#include "scenes/free_ride_scenes.hpp"
#include "scenes/holder_templates.hpp"
#include "scenes/loading_scenes.hpp"
#include "scenes/lobby_scene.hpp"
#include "scenes/pk_race_scene.hpp"
#include "scenes/track_scenes.hpp"
#include "freeride/barrage_input_ctrl.hpp"
#include "freeride/broad_message.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/free_motion_move_player.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "race/main_canvas.hpp"
#include "race/move_player.hpp"
#include "race/race_init.hpp"
#include "pk/lobby_broad_message.hpp"
#include "pk/lobby_ctrl.hpp"
#include "pk/lobby_room_item.hpp"
#include "pk/pk_control_camera.hpp"
#include "pk/pk_init.hpp"
#include "pk/pk_ui.hpp"
#include "room/race_socket_ctrl.hpp"
#include "session/app_to_orvo.hpp"
#include "session/lasting_holders.hpp"
#include "session/loading.hpp"
#include "session/process_records.hpp"
#include "web/outbox.hpp"

namespace scenes {

void registerModule(engine::World& w, const session::Deployment& deployment) {
    session::resetProcessRecords(deployment);
    session::publishProcessRecords(w);
    // These are static, so they outlive a World; without clearing, a second registration would
    // start with the previous run's lines and dropped count.
    diag::Logout::mLines.clear();
    diag::Logout::mWriteTxt.clear();
    diag::Logout::droppedMessages = 0;

    // Each entry is a function that reads the static when asked, not a pointer copied now.
    // Controllers created or replaced after this call are therefore found, and the strings are the
    // exact, case-sensitive keys a lookup has to use.
    w.addInstance("AppToOrvo", [] { return session::AppToOrvo::Instance; });
    w.addInstance("FlutterManager", [] { return session::FlutterManager::Instance; });
    w.addInstance("Loading", [] { return session::Loading::Instance; });
    w.addInstance("MusicManager", [] { return audio::MusicManager::Instance; });

    w.addInstance("movePlayer", [] { return race::movePlayer::instance; });
    w.addInstance("Init", [] { return race::Init::Instance; });
    w.addInstance("MainCanvas", [] { return race::MainCanvas::Instance; });
    w.addInstance("pkControlCamera", [] { return pk::pkControlCamera::Instance; });
    w.addInstance("LobbyBroadMessage", [] { return pk::LobbyBroadMessage::Instance; });
    w.addInstance("lobbyRoomItem", [] { return pk::lobbyRoomItem::Instance; });
    w.addInstance("LobbyCtrl", [] { return pk::LobbyCtrl::Instance; });
    w.addInstance("pkInit", [] { return pk::pkInit::Instance; });
    w.addInstance("pkUI", [] { return pk::pkUI::Instance; });
    w.addInstance("FreeMotionInit", [] { return freeride::FreeMotionInit::Instance; });
    w.addInstance("FreeMotionMovePlayer", [] { return freeride::FreeMotionMovePlayer::Instance; });
    w.addInstance("FreeMotionUICtrl", [] { return freeride::FreeMotionUICtrl::Instance; });
    w.addInstance("BroadMessage", [] { return freeride::BroadMessage::Instance; });
    w.addInstance("BarrageInputCtrl", [] { return freeride::BarrageInputCtrl::Instance; });
    // The room link is made on first use; the host and tests may reach it before any lobby.
    w.addInstance("RaceSocketCtrl", [&w]() -> engine::Behaviour* { return &room::RaceSocketCtrl::ensure(w); });

    // The holders receive their makers as callbacks. The room link goes through the same ensure
    // call as the RaceSocketCtrl entry above, so both routes must keep using it to reach the same
    // link.
    auto& holders = w.service<session::LastingHolders>();
    holders.makeMusicManager = [](engine::World& world) { audio::MusicManager::ensure(world); };
    holders.makeRoomLink = [](engine::World& world) { return room::RaceSocketCtrl::ensure(world).i; };

    addHolderTemplates(w);
    w.scenes().add("loading", buildLoading);
    w.scenes().add("loadingScene", buildLoadingScene);
    addTrackScenes(w);
    addLobbyScenes(w);   // the lobby and the free-ride door it opens
    addPkRaceScene(w);
    addFreeRideScenes(w);

    // The outbox starts with the module: what the last run left is sent without waiting for a ride.
    web::Outbox::Instance(w);
    // Must follow the registration of "loading" above; "loadingScene" is a separate scene with its
    // own builder.
    w.loadScene("loading");
}

} // namespace scenes
