#pragma once
// What the room link hands inbound events to. The lobby, head-to-head and free-ride
// controllers implement these and set the Instance while their scene runs; an event whose
// target is absent changes nothing.
#include "engine/time/task.hpp"
#include "room/known_ids.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace room {

using Json = nlohmann::json;

// The free ride's controller.
struct FreeRideTarget {
    inline static FreeRideTarget* Instance = nullptr;
    virtual ~FreeRideTarget() = default;
    KnownIds PlayerSocketId;   // remote riders already created
    virtual void gameModelStart() = 0;
    // Every id this ride has had from the room, across reconnects: none of them is ever a
    // remote rider, whichever list names it.
    virtual bool isOwnId(std::string_view id) const { (void)id; return false; }
    // Whether a rider not yet known is refused because the ride holds as many remote riders
    // as a room has (said in the log once per spell of refusals). Asked before anything else
    // of its record is looked at, so that a room naming thousands costs little per entry.
    virtual bool refusesNew(std::string_view id) { (void)id; return false; }
    // The connection dropped: the room no longer knows the ride's id until it names one again.
    virtual void roomLost() {}
    virtual void InstantiationRealPlayer(const Json& rider) = 0;
    virtual void destroyRealPlayers(const std::string& socketId) = 0;   // riders in realPlayerBox with that id
    // Why a rider record cannot make a rider, or a report of a known rider cannot be used;
    // empty when it can. Checked before the id joins PlayerSocketId, so that a rider whose
    // record was refused is created by its next good one.
    virtual std::string unusableRecord(const Json& rider) const = 0;
    virtual std::string unusableReport(const Json& report) const = 0;
    bool knows(std::string_view id) const { return PlayerSocketId.contains(id); }
};

// The free ride's screen, chat and rank entries.
struct FreeRideScreenTarget {
    inline static FreeRideScreenTarget* Instance = nullptr;
    virtual ~FreeRideScreenTarget() = default;
    virtual bool dmIsClosed() const = 0;
};
struct ChatTarget {
    inline static ChatTarget* Instance = nullptr;
    virtual ~ChatTarget() = default;
    virtual void CreateItem(const std::string& text) = 0;
};
struct RankTarget {
    inline static RankTarget* Instance = nullptr;
    virtual ~RankTarget() = default;
    virtual void destroyPlayer(const std::string& socketId) = 0;
    virtual void changeNetPlayerPosition(const Json& entry) = 0;
    virtual void changePlayerPanelInfo(const Json& entry) = 0;
};

// The lobby's room list and waiting room.
struct LobbyTarget {
    inline static LobbyTarget* Instance = nullptr;
    virtual ~LobbyTarget() = default;
    virtual void changeBtnState(const Json& room) = 0;
    virtual void destroySheet(const std::string& socketId) = 0;
};
struct WaitingRoomTarget {
    inline static WaitingRoomTarget* Instance = nullptr;
    virtual ~WaitingRoomTarget() = default;
    int currentRoomPlayerCount = 0;
    // Sheets on show, those being removed not counted: the count never goes below them.
    virtual int sheetsShown() const { return 0; }
    // The room asked with "isCanjoinRoom" and not yet answered: the room buttons ask nothing
    // more meanwhile, since the server would move the user on and both rooms' lists would come.
    // The answer ("pkCanJoin", either way) or a disconnect ends it; the buttons also give up
    // waiting after a while, so a server that never answers cannot hold the lobby.
    struct PendingAdmission {
        std::string room;
        double askedAt = 0;        // module time
        bool refusalLogged = false;   // a tap it held back has been written to the log
    };
    std::optional<PendingAdmission> pendingAdmission;
    virtual void InstantiationPlayerSheet(const Json& player) = 0;
    virtual void showLobbyRoomPanel() = 0;
};

// The head-to-head race.
struct HeadToHeadTarget {
    inline static HeadToHeadTarget* Instance = nullptr;
    virtual ~HeadToHeadTarget() = default;
    virtual void destroyWhoLeave(const std::string& socketId) = 0;
    virtual void InstantiationPlayer(const Json& participant) = 0;
    virtual void obtainPlayerReadyState(const Json& participant, int count) = 0;
    virtual engine::Task playCutDownAndBeginGame() = 0;   // runs on the link's object
    virtual void changeNpcSpeed(const Json& payload) = 0;
};

} // namespace room
