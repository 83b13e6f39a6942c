#pragma once
// The free ride's controller: joins the room, places the pace riders, creates the own rider
// once the room has given the connection id, announces it, reports its position, creates
// the riders of the other users, ranks everybody once a second and clears stopped riders.
//
// Its work is spread over files by topic: free_motion_init.cpp (start and own rider),
// other_riders.cpp (remote and pace riders, the clean-up), position_report.cpp, ranking.cpp,
// avatars.cpp.
#include "engine/util/rng.hpp"
#include "engine/world/behaviour.hpp"
#include "room/kept_payload.hpp"
#include "room/room_targets.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine { class Object; class Path; namespace image { struct Texture; } }

namespace freeride {

class PlayerRaceResult;
class FreeMotionPlayerCtrl;

class FreeMotionInit : public engine::Behaviour, public room::FreeRideTarget {
public:
    inline static FreeMotionInit* Instance = nullptr;

    // The riders of one room server shard (services/, --shard-size, default 50), the own rider
    // among them: a real room never names more others, so a room naming more is not believed
    // and the riders beyond are refused.
    static constexpr std::size_t kRoomRiders = 50;
    static constexpr std::size_t kMaxRemoteRiders = kRoomRiders - 1;
    // Ids of riders that left are kept, so that a position list on its way when they left does
    // not bring them back; beyond this many known ids, the oldest of those are forgotten.
    static constexpr std::size_t kMaxKnownIds = 4 * kRoomRiders;
    // The clean-up: first this long after the ride start, then every period. A remote rider
    // not heard of for a whole period is cleared like a stopped one (a copy the room lost).
    static constexpr double kCleanUpFirst = 30, kCleanUpPeriod = 60;
    // The ids a ride keeps of itself across reconnects, the current one always among them.
    static constexpr std::size_t kMaxOwnIds = 16;

    // A remote rider and its rank entry, found by id.
    struct RemoteRider {
        FreeMotionPlayerCtrl* rider = nullptr;
        PlayerRaceResult* entry = nullptr;
    };

    // Scene references.
    std::array<const engine::Object*, 3> PlayerTemplates{};   // bike rider, rower, runner
    std::vector<engine::Path*> Paths;
    std::vector<std::shared_ptr<const engine::image::Texture>> Coats;
    const engine::Object* RankItem = nullptr;
    engine::Object* RankContent = nullptr;
    engine::Object* RankPanelParent = nullptr;
    engine::Object* realPlayerBox = nullptr;
    engine::Object* NPCBox = nullptr;
    engine::Object* waitingCamera = nullptr;   // the view before the own rider exists

    // Ride state. PlayerSocketId comes with room::FreeRideTarget.
    engine::Object* Mycharacter = nullptr;
    std::vector<std::string> NpcName, NpcAvatar;
    int selfRank = 0, rankCount = 0, realPlayerCount = 0;

    // Start and own rider.
    void gameModelStart() override;
    void InstantiationOfMyRankItem(const std::string& socketId, const std::string& nickName, const std::string& avator,
                                   const std::string& watchType, const std::string& dis);
    void createPlayerAvator(engine::Object* g, const std::string& url);
    void createRankPlayerAvator(PlayerRaceResult* g, const std::string& url);

    // Other riders.
    void InstantiationRealPlayer(const room::Json& data) override;
    void destroyRealPlayers(const std::string& socketId) override;
    std::string unusableRecord(const room::Json& rider) const override;
    std::string unusableReport(const room::Json& report) const override;
    void beginCreateNpc(int index, float distance);
    void InstantiationNPC(std::string_view model, double distance);
    void ClearSpeedZeroPlayer();
    void InstantiationOfNpc();
    std::size_t remoteRiders() const;   // remote riders present, pace riders not counted
    const RemoteRider* remoteOf(std::string_view socketId) const;
    // A rider or rank entry going: it leaves the index (called from their onDestroy).
    void forget(const FreeMotionPlayerCtrl& rider);
    void forget(const PlayerRaceResult& entry);
    bool isOwnId(std::string_view id) const override;
    bool refusesNew(std::string_view id) override;
    void roomLost() override;
    PlayerRaceResult* ownEntry() const { return ownEntry_; }

    // Position report and ranking.
    void sendMyPositon();
    void sendPlayerTransformInfo(engine::Object* g, const std::string& speed);
    void RankInfoUpdate();

    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return true; }
    std::string_view typeName() const override { return "FreeMotionInit"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

    bool rideStarted() const { return Mycharacter != nullptr; }
    PlayerRaceResult* entryOf(const std::string& socketId) const;
    // Published readings.
    std::string rankNames() const;
    std::string remoteSpeeds() const;

private:
    void createOwnRider();
    void announce();
    engine::Object& makeRankEntry();
    void beginCreateNpcText(std::string_view args);
    engine::Rng rng_{1};          // outfits, routes, pace riders and their identities
    void takeNewId();
    std::string ownSocketId_;     // the id the own rank entry carries
    std::vector<std::string> ownIds_;   // every id this ride has had, oldest first
    PlayerRaceResult* ownEntry_ = nullptr;
    bool roomKnowsMe_ = false;    // the room has named this connection's id: reports may go
    std::unordered_map<std::string, RemoteRider, room::IdHash, std::equal_to<>> remotes_;
    bool identitiesUsedUp_ = false;
    bool roomFullLogged_ = false;   // the refusals of this full spell have been logged
    bool admit(const std::string& socketId);
    void forgetDepartedIds();
    room::KeptPayload report_;    // the own position report
};

} // namespace freeride
