// Two real `ride` modules share a free ride through the real backend, each on its own host
// behind a link of 150 ms +- 50 ms each way, on the wall clock: with 2 % loss, with one
// module cut off for 10 s mid-ride, with its link dropping for 3 s every 20 s, and with its
// connections reset mid-ride. Each screen keeps the other rider the whole ride until it
// really leaves (or, after a reset, until it is back under its new id), never its own rider
// among the others, shows the other's readings and distance no later than the report periods
// and the link explain, shows every chat line once and in order, and both rides are stored once.
#include "network/net_ride.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <thread>

namespace {

using namespace netride;

// A span of ride seconds in which Ann's link carries nothing, or resets every connection.
struct Outage {
    double from, to;
    bool resets = false;
};

struct FreeRideCase {
    const char* name;
    int lossPercent;
    std::vector<Outage> outagesOfAnn;
    double rideSeconds;
    bool checksDistance = false;   // the leader's distance on the other's ranking
};

// A reading reaches the other screen within: the sender's next position report (1.2 s), the
// server's next position list (1.2 s), the way there and on (2 x 200 ms at most), the entry's
// turn as the module spreads a list over the second after it came (1 s), one retransmission
// of a lost segment (about 1 s at this round trip), and a look every 0.1 s or so.
constexpr double kBehindBound = 1.2 + 1.2 + 0.4 + 1.0 + 1.0 + 0.3;
// After an outage the connection's retransmission timer, doubled at every try while the link
// was quiet, fires at most about the outage's length after the link is back.
double recoveryBound(const Outage& o) { return (o.to - o.from) + kBehindBound; }
// A leave reaches the other screen at the server's next notice: the way there and on.
constexpr double kLeaveBound = 3.0;
// A module whose connection was reset is told of it at once, connects anew after its back-off
// and announces itself; the others list it again with the server's next position list.
constexpr double kRejoinBound = 6.0;

std::vector<std::string> annLines() { return {"Ann line one", "Ann line two", "Ann line three", "Ann line four"}; }
std::vector<std::string> boLines() { return {"Bo line one", "Bo line two", "Bo line three", "Bo line four"}; }
// Ann speaks at 3, 11, 16 and 24 s, Bo at 4, 12, 18 and 25 s: in and out of every outage.
constexpr double kAnnSays[] = {3, 11, 16, 24};
constexpr double kBoSays[] = {4, 12, 18, 25};

// Readings step every 4 s to a speed neither rider had before: each step is a change the
// other screen must show.
int speedAt(int base, double t) { return base + 2 * int(t / 4); }

void PrintTo(const FreeRideCase& c, std::ostream* os) { *os << c.name; }

class FreeRideLinks : public ::testing::TestWithParam<FreeRideCase> {};

TEST_P(FreeRideLinks, EachScreenKeepsTheOtherRiderCloseBehindAndEveryChatLineOnce) {
    if (auto why = netlab::unavailable()) GTEST_SKIP() << "network tests skipped: " << *why;
    const FreeRideCase& c = GetParam();
    const netlab::Link link{150, 50, c.lossPercent};
    netlab::TestNet net(test::scratchDir(std::string("net-") + c.name).string(), {{"srv", {}}, {"a", link}, {"b", link}});
    Backend backend(net, "srv", std::string("net-backend-") + c.name);
    Rider ann(net, "a", "701", "Ann", "--seed 11" + backend.flags());
    Rider bo(net, "b", "702", "Bo", "--seed 12" + backend.flags());
    bo.distanceKm = 200;   // far ahead of everyone, pace riders too: the first of every ranking
    for (Rider* r : {&ann, &bo}) {
        r->notePlaceholder();
        r->ride->send("call AppToOrvo obtainUserInfo " + r->account + "," + r->nick + "," + backend.base() + "/avatars/3.jpg");
        r->ride->send("call AppToOrvo obtainSceneType 6");
    }
    ASSERT_TRUE(ann.waitForId(30) && bo.waitForId(30)) << ann.dump() << bo.dump() << net.log();

    const auto zero = Clock::now();
    std::size_t annSaid = 0, boSaid = 0, outage = 0;
    bool cut = false;
    double nextFeed = 0, nextId = 1, nextLeader = 0;
    auto tick = [&](bool boRides) {
        const double t = since(zero);
        if (outage < c.outagesOfAnn.size()) {
            const Outage& o = c.outagesOfAnn[outage];
            if (!cut && t >= o.from) {
                if (o.resets) net.resetConnections("a");
                else net.cut("a");
                cut = true;
            } else if (cut && t >= o.to) {
                if (o.resets) net.keepConnections("a");
                else net.heal("a");
                cut = false;
                ++outage;
            }
        }
        if (t >= nextFeed) {
            ann.feed(t, speedAt(20, t));
            if (boRides) bo.feed(t, speedAt(31, t));
            nextFeed += 0.5;
        }
        if (annSaid < annLines().size() && t >= kAnnSays[annSaid]) ann.say(annLines()[annSaid++]);
        if (boRides && boSaid < boLines().size() && t >= kBoSays[boSaid]) bo.say(boLines()[boSaid++]);
        if (t >= nextId) {
            ann.noteId(ann.get("RaceConfig socketId"));
            if (boRides) bo.noteId(bo.get("RaceConfig socketId"));
            nextId += 1;
        }
        ann.look(since(zero), "FreeMotionInit remoteSpeeds", "BarrageInputCtrl shown");
        if (c.checksDistance && t >= nextLeader) ann.lookAtLeader(), nextLeader += 0.5;   // Bo, as he leads
        if (boRides) bo.look(since(zero), "FreeMotionInit remoteSpeeds", "BarrageInputCtrl shown");
        std::this_thread::sleep_for(60ms);
    };
    while (since(zero) < c.rideSeconds) tick(true);
    // Bo stops and leaves: his ride is stored, and Ann's screen lets him go.
    bo.ride->send("call FreeMotionUICtrl showExitGame");
    bo.ride->send("call FreeMotionUICtrl exitRace");
    bo.left = since(zero);
    while (since(zero) < bo.left + 6) tick(false);
    const bool boUploaded = bo.uploaded(30);
    ann.ride->send("call FreeMotionUICtrl showExitGame");
    ann.ride->send("call FreeMotionUICtrl exitRace");
    ann.left = since(zero);
    const bool annUploaded = ann.uploaded(30);
    const std::string out = ann.dump() + bo.dump();

    // Both saw each other early, and kept exactly one copy of the other until it left.
    const double annSeen = firstSeen(bo, ann), boSeen = firstSeen(ann, bo);
    ASSERT_GE(annSeen, 0) << "Ann never listed Bo\n" << out;
    ASSERT_GE(boSeen, 0) << "Bo never listed Ann\n" << out;
    EXPECT_LT(std::max(annSeen, boSeen), 10) << out;
    // A reset connection is a leave the server tells the others of: Bo may miss Ann from then
    // until she is back under her new id, but never holds two of her.
    auto rejoining = [&](double t) {
        return std::any_of(c.outagesOfAnn.begin(), c.outagesOfAnn.end(),
                           [&](const Outage& o) { return o.resets && t >= o.from && t <= o.to + kRejoinBound; });
    };
    auto annOfBo = notOnce(bo, ann, annSeen, bo.left), boOfAnn = notOnce(ann, bo, boSeen, bo.left);
    std::erase_if(boOfAnn, [&](const NotOnce& n) { return n.copies == 0 && rejoining(n.t); });
    EXPECT_TRUE(annOfBo.empty()) << "Ann's screen did not hold Bo once:\n" << listing(annOfBo) << out;
    EXPECT_TRUE(boOfAnn.empty()) << "Bo's screen did not hold Ann once:\n" << listing(boOfAnn) << out;
    for (Rider* r : {&ann, &bo}) {
        std::string own;
        for (auto& l : ownAmongRemote(*r)) own += "  " + l + "\n";
        EXPECT_TRUE(own.empty()) << r->nick << "'s own rider among the remote riders:\n" << own << out;
    }
    // Bo's leave took him off Ann's screen, and he stayed off.
    double gone = -1;
    for (const Look& l : ann.looks)
        if (l.t > bo.left && std::none_of(l.remote.begin(), l.remote.end(), [&](auto& kv) { return bo.isId(kv.first); })) {
            gone = l.t;
            break;
        }
    ASSERT_GE(gone, 0) << "Bo's leave never took him off Ann's screen\n" << out;
    EXPECT_LT(gone - bo.left, kLeaveBound) << out;
    for (const Look& l : ann.looks) {
        if (l.t <= gone) continue;
        EXPECT_TRUE(std::none_of(l.remote.begin(), l.remote.end(), [&](auto& kv) { return bo.isId(kv.first); }))
            << "Bo came back at " << l.t << "\n" << out;
    }

    // How far behind each screen showed the other rider: within the bound outside outages and
    // the recovery after them; within the outage and its recovery otherwise.
    auto inOutage = [&](double t) -> const Outage* {
        for (const Outage& o : c.outagesOfAnn)
            if (t >= o.from && t <= o.to + recoveryBound(o)) return &o;
        return nullptr;
    };
    for (auto [rider, viewer] : {std::pair{&bo, &ann}, std::pair{&ann, &bo}}) {
        double worst = 0, worstAt = -1, worstOutage = 0;
        for (const Behind& b : behind(*rider, *viewer)) {
            if (b.t > bo.left) continue;
            if (const Outage* o = inOutage(b.t)) {
                worstOutage = std::max(worstOutage, b.seconds);
                EXPECT_LE(b.seconds, (o->to - o->from) + recoveryBound(*o))
                    << viewer->nick << " showed " << rider->nick << " " << b.seconds << " s behind at " << b.t << "\n" << out;
            } else {
                if (b.seconds > worst) worst = b.seconds, worstAt = b.t;
            }
        }
        EXPECT_LE(worst, kBehindBound) << viewer->nick << " showed " << rider->nick << " " << worst << " s behind at " << worstAt << "\n" << out;
        std::printf("figure %s: %s shows %s at most %.2f s behind (%.2f s through outages)\n", c.name, viewer->nick.c_str(),
                    rider->nick.c_str(), worst, worstOutage);
        // After each outage the screen catches up with the current reading again.
        for (const Outage& o : c.outagesOfAnn) {
            double back = -1;
            for (const Behind& b : behind(*rider, *viewer))
                if (b.t > o.to && b.seconds == 0) {
                    back = b.t - o.to;
                    break;
                }
            EXPECT_GE(back, 0) << viewer->nick << " never caught up after the outage at " << o.from << "\n" << out;
            EXPECT_LE(back, recoveryBound(o)) << viewer->nick << " caught up " << back << " s after the outage at " << o.from << "\n" << out;
            std::printf("figure %s: %s current again %.2f s after the %.0f s outage ended\n", c.name, viewer->nick.c_str(), back,
                        o.to - o.from);
        }
    }

    // The distance Ann's ranking shows for Bo, who leads it, comes with his position reports:
    // it is behind by no more than his speed is, through outages too, and never beyond what
    // his machine reported.
    if (c.checksDistance) {
        double worst = 0, worstAt = -1, worstOutage = 0;
        std::size_t led = 0;
        for (const Behind& b : distanceBehind(bo, ann)) {
            if (b.t > bo.left) continue;
            ++led;
            if (const Outage* o = inOutage(b.t)) {
                worstOutage = std::max(worstOutage, b.seconds);
                EXPECT_LE(b.seconds, (o->to - o->from) + recoveryBound(*o)) << "Bo's distance " << b.seconds << " s behind at " << b.t << "\n" << out;
            } else if (b.seconds > worst) {
                worst = b.seconds, worstAt = b.t;
            }
        }
        std::string ranked;   // what Ann's ranking led with, every 5 s
        std::size_t read = 0;
        for (const Look& l : ann.looks)
            if (l.leaderKm >= 0 && read++ % 10 == 0 && ranked.size() < 600)
                ranked += " " + std::to_string(l.t) + ":" + l.leader + "=" + std::to_string(l.leaderKm);
        EXPECT_GE(led, 5u) << "Bo hardly ever led Ann's ranking:" << ranked << "\n" << out;
        EXPECT_LE(worst, kBehindBound) << "Ann showed Bo's distance " << worst << " s behind at " << worstAt << "\n" << out;
        std::string beyond;
        for (auto& b : distanceBeyond(bo, ann)) beyond += beyond.size() < 400 ? "  " + b + "\n" : "";
        EXPECT_EQ(beyond, "") << "Ann's ranking showed Bo further than he rode:\n" << beyond << out;
        std::printf("figure %s: Ann shows Bo's distance at most %.2f s behind (%.2f s through outages)\n", c.name, worst, worstOutage);
    }

    // Every chat line came once, in the order it was said. A line said while Ann was away
    // after a reset reaches her nowhere (the room has no history), but never twice.
    for (auto [lines, says, sender, viewer] : {std::tuple{annLines(), kAnnSays, &ann, &bo}, std::tuple{boLines(), kBoSays, &bo, &ann}}) {
        // Lines that came at one look (after an outage) are in the order the screen lists them.
        std::pair<double, std::size_t> last{-1, 0};
        std::size_t k = 0;
        for (const Arrival& a : arrivals(lines, sender->nick, *viewer)) {
            const bool away = viewer == &ann && rejoining(says[k++]);
            if (away && a.times == 0) continue;
            EXPECT_EQ(a.times, 1) << viewer->nick << " showed \"" << a.line << "\" " << a.times << " times\n" << out;
            const std::pair<double, std::size_t> at{a.first, a.place};
            EXPECT_GT(at, last) << "\"" << a.line << "\" came out of order on " << viewer->nick << "'s screen\n" << out;
            last = std::max(last, at);
        }
    }

    // Both rides were stored, once each.
    EXPECT_TRUE(boUploaded && annUploaded) << out;
    EXPECT_EQ(backend.records("701").size(), 1u) << out;
    EXPECT_EQ(backend.records("702").size(), 1u) << out;
    ann.ride->finish(30s);
    bo.ride->finish(30s);
}

INSTANTIATE_TEST_SUITE_P(
    RealLinks, FreeRideLinks,
    ::testing::Values(FreeRideCase{"DelayJitterAndLoss", 2, {}, 36, true},
                      FreeRideCase{"TenSecondPartitionOfOneModule", 0, {{10, 20}}, 34},
                      FreeRideCase{"LinkDropsEvery20sFor3s", 0, {{8, 11}, {28, 31}}, 40},
                      FreeRideCase{"ConnectionsResetMidRide", 0, {{17, 18, true}}, 30}),
    [](const ::testing::TestParamInfo<FreeRideCase>& i) { return std::string(i.param.name); });

// A line Ann says 2 s after her connections were reset, before the room has named her new
// connection: the room drops a line from a connection that has not announced itself, so the
// module holds it until it is back in its room, and it arrives once, in order.
INSTANTIATE_TEST_SUITE_P(AfterReconnect, FreeRideLinks,
                         ::testing::Values(FreeRideCase{"OwnLineRightAfterAConnectionReset", 0, {{13, 14, true}}, 30}),
                         [](const ::testing::TestParamInfo<FreeRideCase>& i) { return std::string(i.param.name); });

} // namespace
