// Two real `ride` modules race each other head to head through the real backend, each on its
// own host behind a link of 150 ms +- 50 ms each way with 2 % loss, on the wall clock: both
// hold the other rider the whole race and show its readings no later than the link explains,
// both end with the same results, and both races are stored once.
#include "network/net_ride.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace netride;

// A reading reaches the other screen within: the way to the server and on (2 x 200 ms at
// most; every reading is relayed at once), one retransmission of a lost segment (about 1 s
// at this round trip), the next reading of the machine (0.5 s apart here) and a look.
constexpr double kBehindBound = 0.4 + 1.0 + 0.5 + 0.3;
// Riders' times may differ between the modules by what the start and the relayed speeds
// lag: each module counts from its own start, which the owner's notice reaches over the link.
constexpr int kTimeTolerance = 2;

// `<id>=<seconds>` items of the arrival list, in order.
std::vector<std::pair<std::string, int>> arrivalsOf(const std::string& field) {
    std::vector<std::pair<std::string, int>> out;
    for (std::size_t from = 0; !field.empty() && from <= field.size();) {
        std::size_t to = field.find(',', from);
        if (to == std::string::npos) to = field.size();
        const std::string item = field.substr(from, to - from);
        if (const auto eq = item.rfind('='); eq != std::string::npos) out.emplace_back(item.substr(0, eq), std::atoi(item.c_str() + eq + 1));
        from = to + 1;
    }
    return out;
}

int speedAt(int base, double t) { return base + 2 * int(t / 4); }

bool waitFor(Rider& r, const std::string& what, const std::function<bool(const std::string&)>& ok, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (ok(r.get(what))) return true;
        std::this_thread::sleep_for(250ms);
    }
    return false;
}

// Both riders through the lobby into room 1 and on until their race has begun: Ann taps first
// and owns the room, Bob a second later. Fails the test (and says why) when they did not get there.
void enterRace(const Backend& backend, const netlab::TestNet& net, Rider& ann, Rider& bob) {
    for (Rider* r : {&ann, &bob}) {
        r->ride->send("call AppToOrvo obtainUserInfo " + r->account + "," + r->nick + "," + backend.base() + "/avatars/3.jpg");
        r->ride->send("wait host loadSceneType 10");
        r->ride->send("call AppToOrvo obtainSceneType 11");
    }
    for (Rider* r : {&ann, &bob}) {
        // A tap before the lobby's link is up would go nowhere: the rider waits for it, as a
        // user sees the rooms' counts come.
        ASSERT_TRUE(waitFor(*r, "RaceSocketCtrl connected", [](const std::string& v) { return v == "true"; }, 30) &&
                    waitFor(*r, "LobbyBroadMessage rooms", [](const std::string& v) { return v.starts_with("room1:"); }, 30))
            << r->dump() << net.log();
        r->ride->send("call room1 isCanjoinRoom");
        std::this_thread::sleep_for(1s);
    }
    // The waiting room fills with pace riders, one every 6 s, then the race begins.
    auto begun = [](const std::string& v) { return v == "true"; };
    ASSERT_TRUE(waitFor(ann, "pkInit canBeginGame", begun, 90) && waitFor(bob, "pkInit canBeginGame", begun, 30))
        << ann.dump() << bob.dump();
    for (Rider* r : {&ann, &bob}) r->noteId(r->get("ConfigP socketId"));
    ASSERT_EQ(ann.get("pkInit houseOwner"), ann.ids.at(0)) << ann.dump() << bob.dump();
}

TEST(PkRaceLinks, TwoModulesOverDelayJitterAndLossHoldEachOtherAndAgreeOnTheResults) {
    if (auto why = netlab::unavailable()) GTEST_SKIP() << "network tests skipped: " << *why;
    const netlab::Link link{150, 50, 2};
    netlab::TestNet net(test::scratchDir("net-pk").string(), {{"srv", {}}, {"a", link}, {"b", link}});
    Backend backend(net, "srv", "net-backend-pk");
    Rider ann(net, "a", "801", "Ann", "--seed 7" + backend.flags());
    Rider bob(net, "b", "802", "Bob", "--seed 8" + backend.flags());
    enterRace(backend, net, ann, bob);
    if (HasFatalFailure()) return;

    const auto zero = Clock::now();
    double nextFeed = 0, nextCheck = 0, firstArrival = -1;
    bool annDone = false, bobDone = false;
    while (!(annDone && bobDone) && since(zero) < 150) {
        const double t = since(zero);
        if (t >= nextFeed) {
            ann.feed(t, speedAt(100, t));
            bob.feed(t, speedAt(111, t));
            nextFeed += 0.5;
        }
        ann.look(since(zero), "pkInit remoteSpeeds", "");
        bob.look(since(zero), "pkInit remoteSpeeds", "");
        if (t >= nextCheck) {
            for (Rider* r : {&ann, &bob})
                if (firstArrival < 0 && !arrivalsOf(r->get("pkInit arrived")).empty()) firstArrival = since(zero);
            annDone = ann.get("pkInit endRankPanel") == "true";
            bobDone = bob.get("pkInit endRankPanel") == "true";
            nextCheck += 1;
        }
        std::this_thread::sleep_for(60ms);
    }
    const std::string annArrived = ann.get("pkInit arrived"), bobArrived = bob.get("pkInit arrived");
    const std::string annResults = ann.get("pkUI results"), bobResults = bob.get("pkUI results");
    for (Rider* r : {&ann, &bob}) r->ride->send("call pkUI backToLobby");
    const bool uploaded = ann.uploaded(30) && bob.uploaded(30);
    const std::string out = "Ann: " + annArrived + " / " + annResults + "\nBob: " + bobArrived + " / " + bobResults + "\n" +
                            ann.dump() + bob.dump();
    ASSERT_TRUE(annDone && bobDone) << "the race did not end on both modules\n" << out;
    std::printf("figure PkRace: arrivals on Ann's screen %s, on Bob's %s\n", annArrived.c_str(), bobArrived.c_str());

    // Each held the other once the whole race, never itself among the others.
    const double annSeen = firstSeen(bob, ann), bobSeen = firstSeen(ann, bob);
    ASSERT_GE(annSeen, 0) << out;
    ASSERT_GE(bobSeen, 0) << out;
    const auto annOfBob = notOnce(bob, ann, annSeen, since(zero)), bobOfAnn = notOnce(ann, bob, bobSeen, since(zero));
    EXPECT_TRUE(annOfBob.empty()) << "Ann's race did not hold Bob once:\n" << listing(annOfBob) << out;
    EXPECT_TRUE(bobOfAnn.empty()) << "Bob's race did not hold Ann once:\n" << listing(bobOfAnn) << out;
    EXPECT_TRUE(ownAmongRemote(ann).empty() && ownAmongRemote(bob).empty()) << out;

    // Readings crossed within the bound while both rode.
    for (auto [rider, viewer] : {std::pair{&bob, &ann}, std::pair{&ann, &bob}}) {
        double worst = 0, worstAt = -1;
        for (const Behind& b : behind(*rider, *viewer)) {
            if (firstArrival >= 0 && b.t >= firstArrival) continue;
            if (b.seconds > worst) worst = b.seconds, worstAt = b.t;
        }
        EXPECT_LE(worst, kBehindBound) << viewer->nick << " showed " << rider->nick << " " << worst << " s behind at " << worstAt << "\n" << out;
        std::printf("figure PkRace: %s shows %s at most %.2f s behind\n", viewer->nick.c_str(), rider->nick.c_str(), worst);
    }

    // The same five riders arrived on both; each one's time agrees within the tolerance, and
    // riders further apart than that arrived in the same order on both.
    const auto a = arrivalsOf(annArrived), b = arrivalsOf(bobArrived);
    ASSERT_EQ(a.size(), 5u) << out;
    ASSERT_EQ(b.size(), 5u) << out;
    auto timeOn = [](const std::vector<std::pair<std::string, int>>& list, const std::string& id) {
        for (auto& [who, s] : list)
            if (who == id) return s;
        return -1000;
    };
    for (auto& [id, s] : a) EXPECT_LE(std::abs(s - timeOn(b, id)), kTimeTolerance) << id << "\n" << out;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = i + 1; j < a.size(); ++j) {
            if (a[j].second - a[i].second <= kTimeTolerance) continue;
            EXPECT_LT(timeOn(b, a[i].first), timeOn(b, a[j].first)) << a[i].first << " before " << a[j].first << "\n" << out;
        }
    // The two real riders finished in the same order on both screens.
    auto place = [](const std::vector<std::pair<std::string, int>>& list, const std::string& id) {
        return std::find_if(list.begin(), list.end(), [&](auto& e) { return e.first == id; }) - list.begin();
    };
    EXPECT_EQ(place(a, ann.ids[0]) < place(a, bob.ids[0]), place(b, ann.ids[0]) < place(b, bob.ids[0])) << out;

    // Both races were stored, once each.
    EXPECT_TRUE(uploaded) << out;
    EXPECT_EQ(backend.records("801").size(), 1u) << out;
    EXPECT_EQ(backend.records("802").size(), 1u) << out;
    ann.ride->finish(30s);
    bob.ride->finish(30s);
}

// The owner's connections are reset 6 s into the race. The server counts the drop as a leave
// (Bob rides on without her), but Ann's own module still knows its rider: the same id, never
// among the others, its pace riders still driven by it, and no "finished" tip of another
// rider when she finishes herself.
TEST(PkRaceLinks, OwnIdentityHoldsWhenTheOwnersConnectionsAreResetMidRace) {
    if (auto why = netlab::unavailable()) GTEST_SKIP() << "network tests skipped: " << *why;
    const netlab::Link link{150, 50, 0};
    netlab::TestNet net(test::scratchDir("net-pk-reset").string(), {{"srv", {}}, {"a", link}, {"b", link}});
    Backend backend(net, "srv", "net-backend-pk-reset");
    Rider ann(net, "a", "811", "Ann", "--seed 7" + backend.flags());
    Rider bob(net, "b", "812", "Bob", "--seed 8" + backend.flags());
    enterRace(backend, net, ann, bob);
    if (HasFatalFailure()) return;
    const std::string own = ann.ids.at(0);

    const auto zero = Clock::now();
    double nextFeed = 0, nextCheck = 0;
    int resets = 0;   // 1 while Ann's connections are reset, 2 after
    bool annArrived = false;
    std::vector<std::string> ownIds, paceAfter, tips;
    while (!annArrived && since(zero) < 60) {
        const double t = since(zero);
        if (resets == 0 && t >= 6) net.resetConnections("a"), resets = 1;
        if (resets == 1 && t >= 7) net.keepConnections("a"), resets = 2;
        if (t >= nextFeed) {
            ann.feed(t, 140);   // she finishes first, at about 19 s
            bob.feed(t, 100);
            nextFeed += 0.5;
        }
        ann.look(since(zero), "pkInit remoteSpeeds", "");
        if (t >= nextCheck) {
            ownIds.push_back(ann.get("ConfigP socketId"));
            if (t > 10) paceAfter.push_back(ann.get("pkInit paceSpeeds"));
            for (auto& [id, secs] : arrivalsOf(ann.get("pkInit arrived"))) annArrived |= id == own;
            nextCheck += 1;
        }
        std::this_thread::sleep_for(60ms);
    }
    tips.push_back(ann.get("pkUI TipsContent"));
    const std::string out = ann.dump() + bob.dump();
    ASSERT_TRUE(annArrived) << "Ann's own rider never finished on her screen\n" << out;
    std::set<std::string> held(ownIds.begin(), ownIds.end());
    held.insert(own);
    EXPECT_EQ(held.size(), 1u) << "Ann's module took another id for its own: " << ownIds.back() << " for " << own << "\n" << out;
    std::string amongOthers;
    for (const Look& l : ann.looks)
        for (auto& [id, speed] : l.remote)
            if (held.contains(id) && amongOthers.empty()) amongOthers = id + " from " + std::to_string(l.t) + " s";
    EXPECT_EQ(amongOthers, "") << "Ann's own rider among the others\n" << out;
    std::set<std::string> distinct(paceAfter.begin(), paceAfter.end());
    EXPECT_GE(distinct.size(), 3u) << "Ann's module stopped driving its pace riders\n" << out;
    EXPECT_EQ(tips.back().find("Ann完成比赛"), std::string::npos) << tips.back() << "\n" << out;
    for (Rider* r : {&ann, &bob}) r->ride->send("call pkUI backToLobby");
    EXPECT_TRUE(ann.uploaded(30)) << out;
    EXPECT_EQ(backend.records("811").size(), 1u) << out;
}

} // namespace
