// How many remote riders the free ride keeps, whatever a room names: a room server shard's worth,
// and the ids of the riders that left in a bounded list.
#include "free_ride_fixture.hpp"

using freeride::FreeMotionInit;
using test::FreeRideFixture;

namespace {

struct FreeRideRiders : FreeRideFixture {
    std::size_t remoteEntries() {
        std::size_t n = 0;
        for (auto* e : entries()) n += e && !e->isNpc && e->socketId != "me";
        return n;
    }
    // Every id named once, as the link hands on a record of an id it does not know.
    void announce(const std::string& prefix, int riders) {
        for (int i = 0; i < riders; ++i)
            if (!init().knows(prefix + std::to_string(i))) addRemote(record(prefix + std::to_string(i), i % 4, i % 200));
    }
    std::string inFlight() { return get("webRequest", "inFlight"); }
};

const std::string kFull = "the room names more riders than a room holds";

} // namespace

TEST_F(FreeRideRiders, TwentyThousandSilentRidersAreHeldToAShardAndClearedInOneCleanUp) {
    open("6");
    roomAnswers();
    m->frames(1);
    const std::size_t most = FreeMotionInit::kMaxRemoteRiders;
    ASSERT_EQ(most, 49u);   // a shard of 50, this rider one of them

    // The clean-up runs 30 s after the start, then every 60 s.
    struct Wave { const char* prefix; int riders; int fullLines; double untilCleanUp; };
    for (const Wave& w : {Wave{"a", 20000, 1, 30.1}, Wave{"b", 20000, 2, 60}}) {
        SCOPED_TRACE(w.prefix);
        const std::size_t pace = std::size_t(paceRiders());
        const long long requests = std::stoll(inFlight());
        announce(w.prefix, w.riders);
        // The room's first riders are held; the rest are refused with one line, and not kept.
        ASSERT_EQ(init().remoteRiders(), most);
        EXPECT_EQ(remoteEntries(), most);
        EXPECT_EQ(init().PlayerSocketId.size(), most);
        EXPECT_TRUE(init().knows(std::string(w.prefix) + "0"));
        EXPECT_FALSE(init().knows(std::string(w.prefix) + std::to_string(most)));
        EXPECT_EQ(count(kFull), w.fullLines);
        EXPECT_EQ(std::stoll(inFlight()), requests + (long long)most) << "one avatar asked for per rider held";
        EXPECT_EQ(std::size_t(paceRiders()), pace);

        // None of them reports a speed: the next clean-up (every 30 s) takes them all, with
        // their entries and ids; a place is free again for the next wave.
        const int clearedBefore = count("cleared stopped rider ");
        m->seconds(w.untilCleanUp);
        EXPECT_EQ(init().remoteRiders(), 0u);
        EXPECT_EQ(remoteEntries(), 0u);
        EXPECT_TRUE(init().PlayerSocketId.empty());
        EXPECT_EQ(count("cleared stopped rider ") - clearedBefore, int(most));
        EXPECT_NE(init().entryOf("me"), nullptr);
    }
}

TEST_F(FreeRideRiders, RidersWhoKeepComingAndLeavingLeaveABoundedListOfIdsBehind) {
    open("6");
    roomAnswers();
    auto& bm = *freeride::BroadMessage::Instance;
    // As the link does on "whoLeaveRace": the rider goes, the id stays known.
    auto leave = [&](const std::string& id) {
        init().destroyRealPlayers(id);
        if (init().knows(id)) bm.destroyPlayer(id);
    };
    addRemote(record("stays", 1, 3));
    for (int i = 0; i < 5000; ++i) {
        const std::string id = "c" + std::to_string(i);
        addRemote(record(id, i % 4, 0));
        leave(id);
        if (i % 100 == 0) m->frames(1);
    }
    m->frames(1);
    EXPECT_LE(init().PlayerSocketId.size(), FreeMotionInit::kMaxKnownIds);
    EXPECT_EQ(init().remoteRiders(), 1u);
    EXPECT_EQ(remoteEntries(), 1u);
    EXPECT_EQ(count(kFull), 0) << "riders who left hold no place";
    // The rider still there and the latest to leave are still known: a list on its way brings
    // nobody back, and the rider present is not created twice.
    EXPECT_TRUE(init().knows("stays"));
    EXPECT_TRUE(init().knows("c4999"));
    EXPECT_NE(rider("stays"), nullptr);
}
