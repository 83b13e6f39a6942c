// The outbox and the ride journal end to end: the real `ride` binary, the real reference web
// service, and in between, where a check needs it, a loopback proxy that fails on purpose.
#include "support/backend.hpp"
#include "support/http_test_server.hpp"
#include "support/ride_process.hpp"
#include "support/ride_session.hpp"
#include "web/outbox_store.hpp"
#include "web/service_records.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <fstream>

namespace {

using test_support::RecordedRequest;
using test_support::Reply;
using web_test::Answer;
using web_test::http;
using web_test::records;

std::string flags(const std::string& webOrigin, const std::filesystem::path& data, const std::string& extra = "") {
    return web_test::rideFlags(webOrigin, data, extra);
}

// A track race ridden to `distance` km with the rider standing still (the race never ends), one
// reading every five seconds of the machine's clock (the screen samples at each ten).
std::string rideTo(const std::string& account, double distance, int seconds) {
    std::string s = "call AppToOrvo obtainUserInfo " + account + ",Ann,http://127.0.0.1:1/a.jpg\n"
                    "wait host loadSceneType 5\ncall AppToOrvo obtainSceneType 1\nwait host gameBegin 20\n";
    for (int t = 5; t <= seconds; t += 5) {
        char line[128];
        std::snprintf(line, sizeof line, "call AppToOrvo obtainBleData 0,%d,%.2f,60,0,0,0,%d,0,0\nadvance 5\n", t / 10,
                      distance * t / seconds, t);
        s += line;
    }
    return s;
}

// The user confirms the exit: the record panel, and the upload.
const char* kEnd = "call MainCanvas exitScence\nsettle 25\n";

// Lets module time pass in steps until the outbox is empty, or gives up after `steps`. Each
// answer may take longer in wall time than a virtual stretch of module time, so one long
// advance alone could run past the waits before the answer that schedules the next attempt.
std::string pendingAfterWaiting(test::RideSession& ride, int steps = 12) {
    std::string pending;
    for (int i = 0; i < steps; ++i) {
        ride.send("advance 30\nsettle 25");
        pending = ride.get("Outbox pending");
        if (pending == "0") break;
    }
    return pending;
}

// A proxy in front of the real service: `fault(n)` decides what the n-th request (from 1) meets.
struct FaultyProxy {
    test_support::HttpTestServer proxy;
    std::shared_ptr<int> seen = std::make_shared<int>(0);
    FaultyProxy(const test::Backend& service, std::function<Reply(int n, const Answer& forwarded)> fault,
                std::function<bool(int n)> forwardFirst) {
        proxy.route("/velto/api/saveUserSportData",
                    test_support::HttpTestServer::Handler([&service, fault, forwardFirst, seen = seen](const RecordedRequest& r) {
                        const int n = ++*seen;
                        Answer a;
                        if (forwardFirst(n)) a = http(web_test::origin(service) + r.path, &r);
                        return fault(n, a);
                    }));
    }
    std::vector<RecordedRequest> requests() const { return proxy.requests("/velto/api/saveUserSportData"); }
    std::string base() const { auto u = proxy.url("/"); return u.substr(0, u.size() - 1); }
};

Reply passOn(const Answer& a) {
    Reply r;
    r.status = static_cast<unsigned>(a.status);
    r.body = a.body;
    return r;
}

Reply hungUp() {
    Reply r;
    r.hangUp = true;
    return r;
}

// "Down" is the proxy in front of the service hanging up on every request unheard: a service
// that stops and comes back on its own port could find that port taken by then.
TEST(OutboxEndToEnd, TheServiceDownForAMinuteGetsTheRecordOnceWhenItIsBack) {
    test::Backend service("down-service");
    auto up = std::make_shared<std::atomic<bool>>(false);
    FaultyProxy p(service, [up](int, const Answer& a) { return *up ? passOn(a) : hungUp(); }, [up](int) { return up->load(); });
    test::RideSession ride(flags(p.base(), test::scratchDir("down-data")));
    ride.send(rideTo("down-1", 1.2, 120) + kEnd);
    EXPECT_EQ(ride.get("Outbox pending"), "1");
    ride.send("advance 60\nsettle 25");
    EXPECT_EQ(ride.get("Outbox pending"), "1");
    EXPECT_EQ(ride.get("Outbox last").rfind("retry no answer", 0), 0u);
    EXPECT_TRUE(records(service, "down-1").empty());
    *up = true;
    EXPECT_EQ(pendingAfterWaiting(ride, 40), "0");
    EXPECT_EQ(ride.get("Outbox last"), "accepted HTTP 200");
    ride.send("advance 700\nsettle 25");
    EXPECT_EQ(ride.finish(), 0);
    auto recs = records(service, "down-1");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]["sumMileage"], "1.20");
    EXPECT_EQ(recs[0]["sumDuration"], 120);
}

TEST(OutboxEndToEnd, ServiceUnavailableTwiceThenOkStoresOneRecordFromThreeAttemptsWithOneKey) {
    test::Backend service("503-service");
    FaultyProxy p(service, [](int n, const Answer& a) { return n <= 2 ? Reply{503, "busy"} : passOn(a); },
                  [](int n) { return n > 2; });
    test::RideSession ride(flags(p.base(), test::scratchDir("503-data")));
    ride.send(rideTo("flaky-1", 0.9, 60) + kEnd);
    EXPECT_EQ(pendingAfterWaiting(ride), "0");
    EXPECT_EQ(ride.finish(), 0);
    auto reqs = p.requests();
    ASSERT_EQ(reqs.size(), 3u);
    for (auto& r : reqs) {
        EXPECT_EQ(r.header("Idempotency-Key"), reqs[0].header("Idempotency-Key"));
        EXPECT_EQ(r.body, reqs[0].body);
    }
    EXPECT_EQ(records(service, "flaky-1").size(), 1u);
}

TEST(OutboxEndToEnd, AnAnswerLostAfterTheServiceStoredTheRecordMakesNoSecondRecord) {
    test::Backend service("lost-service");
    FaultyProxy p(service,
                  [](int n, const Answer& a) {
                      return n > 1 ? passOn(a) : hungUp();   // the first: stored, and the module never hears so
                  },
                  [](int) { return true; });
    test::RideSession ride(flags(p.base(), test::scratchDir("lost-data")));
    ride.send(rideTo("lost-1", 0.9, 60) + kEnd);
    EXPECT_EQ(pendingAfterWaiting(ride), "0");
    EXPECT_EQ(ride.finish(), 0);
    ASSERT_EQ(p.requests().size(), 2u);
    EXPECT_EQ(records(service, "lost-1").size(), 1u);
}

TEST(OutboxEndToEnd, AModuleKilledMidRideUploadsTheRecoveredRideOnceAtItsNextStart) {
    test::Backend service("kill-service");
    const auto data = test::scratchDir("kill-data");
    {
        test::RideSession ride(flags(web_test::origin(service), data));
        ride.send(rideTo("killed-1", 2.0, 300) + "settle 25");
        ASSERT_EQ(ride.get("MainCanvas distance"), "2.00");
        ride.kill9();
    }
    EXPECT_TRUE(records(service, "killed-1").empty());
    for (int start = 0; start < 2; ++start) {
        test::RideSession ride(flags(web_test::origin(service), data, "--print-log"));
        ride.send("advance 1\nsettle 25");
        EXPECT_EQ(ride.get("Outbox pending"), "0");
        EXPECT_EQ(ride.finish(), 0);
        std::size_t recovered = 0;
        for (auto& l : ride.lines()) recovered += l.find("is recovered as sport record") != std::string::npos;
        EXPECT_EQ(recovered, start == 0 ? 1u : 0u);
    }
    auto recs = records(service, "killed-1");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]["sumMileage"], "2.00");
    EXPECT_EQ(recs[0]["sumDuration"], 300);
    EXPECT_EQ(recs[0]["paceList"].size(), 30u);
}

TEST(OutboxEndToEnd, ARideTooShortOrEndedNormallyLeavesNothingToRecover) {
    test::Backend service("short-service");
    struct Case { const char* account; double km; const char* end; };
    const Case cases[] = {
        {"short-1", 0.4, ""},                                    // killed below the threshold
        {"short-2", 0.4, "call MainCanvas exitScence\n"},        // left below it: straight back
        {"short-3", 0.9, "call MainCanvas exitScence\nsettle 25\ncall MainCanvas goBackToApp\n"},
    };
    for (const Case& c : cases) {
        const auto data = test::scratchDir(std::string("short-data-") + c.account);
        {
            test::RideSession ride(flags(web_test::origin(service), data));
            ride.send(rideTo(c.account, c.km, 60) + c.end + "settle 25");
            ASSERT_NE(ride.get("Outbox pending"), "<no answer>");
            ride.kill9();
        }
        test::RideSession next(flags(web_test::origin(service), data));
        next.send("advance 1\nsettle 25");
        EXPECT_EQ(next.get("Outbox pending"), "0");
        EXPECT_EQ(next.finish(), 0);
        EXPECT_EQ(records(service, c.account).size(), std::string(c.account) == "short-3" ? 1u : 0u) << c.account;
    }
}

TEST(OutboxEndToEnd, AnUnwritableDataFolderStillUploadsAndSaysSoOnce) {
    test::Backend service("ro-service");
    auto blocker = test::scratchDir("ro") / "a-file";
    std::ofstream(blocker) << "not a folder";
    test::RideSession ride(flags(web_test::origin(service), blocker / "data", "--print-log"));
    ride.send(rideTo("ro-1", 0.9, 60) + kEnd);
    EXPECT_EQ(ride.get("Outbox pending"), "0");
    EXPECT_EQ(ride.finish(), 0);
    EXPECT_EQ(records(service, "ro-1").size(), 1u);
    std::size_t notices = 0;
    for (auto& l : ride.lines()) notices += l.find("sport records cannot be kept") != std::string::npos;
    EXPECT_EQ(notices, 1u);
}

// ------------------------------------------------------------------ a full disk, a shared folder

namespace disk_and_folder {

// Readings from `from` to `to` seconds of the machine's clock, the distance growing from `kmFrom`
// to `kmTo`, one every five seconds (the screen samples at each ten), after the race began.
std::string readings(int from, int to, double kmFrom, double kmTo) {
    std::string s;
    for (int t = from + 5; t <= to; t += 5) {
        char line[128];
        std::snprintf(line, sizeof line, "call AppToOrvo obtainBleData 0,%d,%.2f,60,0,0,0,%d,0,0\nadvance 5\n", t / 10,
                      kmFrom + (kmTo - kmFrom) * (t - from) / (to - from), t);
        s += line;
    }
    return s + "settle 25\n";
}

std::string raceBegun(const std::string& account) {
    return "call AppToOrvo obtainUserInfo " + account + ",Ann,http://127.0.0.1:1/a.jpg\n"
           "wait host loadSceneType 5\ncall AppToOrvo obtainSceneType 1\nwait host gameBegin 20\n";
}

// A small tmpfs of its own, for a disk that fills up; unmounted when it goes. Needs root.
struct SmallDisk {
    std::filesystem::path dir;
    bool mounted = false;
    explicit SmallDisk(const std::string& name, const char* size = "size=16m") : dir(test::scratchDir(name) / "disk") {
        std::filesystem::create_directories(dir);
        mounted = ::geteuid() == 0 && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk() {
        if (mounted && ::umount(dir.c_str()) != 0) ::umount2(dir.c_str(), MNT_DETACH);
    }
    // Takes every byte left, then every page.
    void fill() {
        const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(64 * 1024, 'f');
        for (std::size_t chunk : {block.size(), std::size_t{4096}, std::size_t{1}})
            while (::write(fd, block.data(), chunk) > 0) {}
        ::close(fd);
    }
    // Leaves `bytes` free.
    void leave(std::uintmax_t bytes) {
        fill();
        std::filesystem::resize_file(dir / "filler", std::filesystem::file_size(dir / "filler") - bytes);
    }
    void free() { std::filesystem::remove(dir / "filler"); }
};

struct FullDiskCase {
    const char* name;
    bool serviceUpInTheFirstRun;
    bool roomForTheReserve;      // the outbox could set space aside for a ride's end when it opened
    const char* arrives;         // the one record the service holds in the end
    const char* durableAtTheEnd;
};

class OutboxFullDisk : public testing::TestWithParam<FullDiskCase> {};

// The disk fills up mid-ride: the journal is stuck at 0.90 km while the ride goes on to
// 1.40 km, and the final record cannot be written. The service once got both rides (the final
// one and the stale journal at the next start, under another key), or, when it was down for
// the first run, only the stale one. Without the space the outbox sets aside, the ride's journal
// row stands for the record under the same key: the service never holds the ride twice.
TEST_P(OutboxFullDisk, TheRideArrivesOnceAsItEndedAndDurableSaysWhenTheFolderFailsIt) {
    const FullDiskCase& c = GetParam();
    SmallDisk disk(std::string("full-") + c.name);
    if (!disk.mounted) GTEST_SKIP() << "needs root and a tmpfs mount for a disk that fills up";
    test::Backend service(std::string("full-service-") + c.name);
    auto up = std::make_shared<std::atomic<bool>>(c.serviceUpInTheFirstRun);
    FaultyProxy p(service, [up](int, const Answer& a) { return *up ? passOn(a) : Reply{503, "busy"}; },
                  [up](int) { return up->load(); });
    const auto data = disk.dir / "data";
    const std::string account = std::string("full-") + c.name;
    if (!c.roomForTheReserve) disk.leave(web::OutboxStore::reserveBytes / 2);
    {
        test::RideSession ride(flags(p.base(), data, "--print-log"));
        ride.send(raceBegun(account) + readings(0, 60, 0, 0.9));
        ASSERT_EQ(ride.get("MainCanvas distance"), "0.90");
        EXPECT_EQ(ride.get("Outbox durable"), "true");
        disk.fill();
        ride.send(readings(60, 120, 0.9, 1.4));
        ASSERT_EQ(ride.get("MainCanvas distance"), "1.40");
        EXPECT_EQ(ride.get("Outbox durable"), "false");   // the journal is stuck at its last sample
        ride.send(kEnd);
        if (c.serviceUpInTheFirstRun) EXPECT_EQ(pendingAfterWaiting(ride), "0");
        else EXPECT_EQ(ride.get("Outbox pending"), "1");
        EXPECT_EQ(ride.get("Outbox durable"), c.durableAtTheEnd);
        EXPECT_EQ(ride.finish(), 0);
    }
    disk.free();
    *up = true;
    {
        test::RideSession next(flags(p.base(), data));
        EXPECT_EQ(pendingAfterWaiting(next), "0");
        EXPECT_EQ(next.finish(), 0);
    }
    auto recs = records(service, account);
    ASSERT_EQ(recs.size(), 1u) << recs.dump();
    EXPECT_EQ(recs[0]["sumMileage"], c.arrives);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutboxFullDisk,
                         testing::Values(FullDiskCase{"up", true, true, "1.40", "true"},
                                         FullDiskCase{"down", false, true, "1.40", "true"},
                                         FullDiskCase{"upNoReserve", true, false, "1.40", "true"},
                                         // The ride as its journal last had it: all the folder could keep.
                                         FullDiskCase{"downNoReserve", false, false, "0.90", "false"}),
                         [](const testing::TestParamInfo<FullDiskCase>& c) { return std::string(c.param.name); });

// A second module on a data folder in use keeps its records in a folder of its own: quitting
// with the service down it once lost the ride (kept in memory, and not a word said).
TEST(OutboxEndToEnd, ASecondModuleOnAFolderInUseKeepsItsRideApartAndTheFoldersNextOwnerSendsIt) {
    test::Backend service("shared-service");
    auto up = std::make_shared<std::atomic<bool>>(false);
    FaultyProxy p(service, [up](int, const Answer& a) { return *up ? passOn(a) : hungUp(); }, [up](int) { return up->load(); });
    const auto data = test::scratchDir("shared") / "data";
    test::RideSession first(flags(p.base(), data));
    ASSERT_EQ(first.get("Outbox pending"), "0");   // it holds the folder
    std::filesystem::path own;
    {
        test::RideSession second(flags(p.base(), data, "--print-log"));
        second.send(raceBegun("shared-1") + readings(0, 60, 0, 0.9) + kEnd);
        EXPECT_EQ(second.get("Outbox pending"), "1");
        EXPECT_EQ(second.get("Outbox durable"), "true");
        EXPECT_EQ(second.finish(), 0);
        EXPECT_EQ(web_test::linesWith(second, "is in use by another running module: this one keeps its sport records in"), 1u);
    }
    EXPECT_EQ(first.finish(), 0);
    EXPECT_TRUE(records(service, "shared-1").empty());
    *up = true;
    {
        test::RideSession owner(flags(p.base(), data, "--print-log"));
        EXPECT_EQ(pendingAfterWaiting(owner), "0");
        EXPECT_EQ(owner.finish(), 0);
        EXPECT_EQ(web_test::linesWith(owner, "are taken over"), 1u);
    }
    auto recs = records(service, "shared-1");
    ASSERT_EQ(recs.size(), 1u) << recs.dump();
    EXPECT_EQ(recs[0]["sumMileage"], "0.90");
    for (const auto& e : std::filesystem::directory_iterator(data.parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".module-"), std::string::npos) << e.path();   // taken over, gone
}

} // namespace disk_and_folder

} // namespace
