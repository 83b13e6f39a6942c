#pragma once
// The holders that outlive scene changes but belong to layers above the session: the music
// manager and the room link. The module's set-up says how each is made; the session makes
// them at the moments its rules name (the loading screen waking, the lobby's scene code).
#include <functional>
#include <string>

namespace engine { class World; }

namespace session {

struct LastingHolders {
    explicit LastingHolders(engine::World&) {}
    std::function<void(engine::World&)> makeMusicManager;
    // Makes the room link if there is none yet and returns its marker text for the log.
    std::function<std::string(engine::World&)> makeRoomLink;
};

} // namespace session
