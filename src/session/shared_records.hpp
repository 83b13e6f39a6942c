#pragma once
// Small records several rides exchange.
#include "engine/path/path_follower.hpp"
#include "session/pace_rider_tables.hpp"

#include <string>

namespace engine { class Object; }

namespace session {

struct playerInfo {
    engine::Object* bornPoint = nullptr;
    engine::Path* path = nullptr;
    // The track-race names are never edited, so every record can share the one table.
    const std::array<std::string_view, kTrackRaceNameCount>* NPCNames = &trackRaceNames();
};

struct RankingClass {
    engine::Object* player = nullptr;
    float distance = 0;
};

struct pkArrivedInfo {
    std::string nickName;
    std::string avatar;
    std::string socketId;
    std::string spendTime;
};

} // namespace session
