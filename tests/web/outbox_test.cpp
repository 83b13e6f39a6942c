// The outbox on virtual time against a loopback web service: what each answer does to a
// record, the waits between attempts, and what a restart finds in the data folder.
#include "web/outbox.hpp"

#include "engine/store/sqlite_db.hpp"
#include "session/process_records.hpp"
#include "web/retry_policy.hpp"
#include "web/ride_journal.hpp"
#include "web/sport_record.hpp"
#include "web/web_fixture.hpp"

#include <filesystem>
#include <fstream>

using test_support::RecordedRequest;
using test_support::Reply;

namespace {

using web_test::aSportRecord;
using web_test::kSavePath;

// Each test gets a fresh module and loopback server. The server belongs to the fixture and
// outlives a module restart, so its request counts run across both lives of the module.
class OutboxTest : public web_test::WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        // The restart test looks for this account in the form it receives; watch type "0" sends
        // the distance text as it is.
        session::ConfigP::accountId = "4242";
        session::ConfigP::watchType = "0";
    }
    web::Outbox& outbox() { return web::Outbox::Instance(world()); }
    std::string field(std::string_view f) { return run->get("Outbox", f); }

    // Replies from a list, one per request; the last one repeats.
    void answers(std::vector<unsigned> statuses) {
        // The counter is shared because the handler runs long after this call has returned, and
        // copies of the handler must count together. It also goes on across a restart.
        auto seen = std::make_shared<std::size_t>(0);
        server.route(kSavePath, test_support::HttpTestServer::Handler([statuses, seen](const RecordedRequest&) {
                         Reply r;
                         // With {503, 503, 200} the index runs 0, 1, 2, 2 and so on. The list must
                         // hold at least one status, since size() - 1 would wrap round on an empty
                         // one.
                         r.status = statuses[std::min(*seen, statuses.size() - 1)];
                         r.body = "answer " + std::to_string(++*seen);
                         return r;
                     }));
    }
    // Module time stands still while anything is in flight (the disk, the network) and runs on
    // frame by frame otherwise, so the waits the outbox chose show exactly, however slow the
    // machine. Returns the module times at which requests arrived, until `n` came or `seconds`
    // of module time passed after the first.
    std::vector<double> attemptsWithin(double seconds, std::size_t n) {
        std::vector<double> at;
        // Requests the server has already counted are left out, so call this before running the
        // frames that send.
        std::size_t known = server.requestCount();
        // A bound on the machine's clock is needed as well, because module time does not move
        // while something in flight never finishes.
        const auto limit = std::chrono::steady_clock::now() + web_test::kHungAfter;
        while (std::chrono::steady_clock::now() < limit) {
            for (std::size_t c = server.requestCount(); known < c; ++known) at.push_back(world().time());
            // The window opens at the first arrival, not at the call. With no arrival at all only
            // the wall clock bound ends the loop.
            if (at.size() >= n || (!at.empty() && world().time() >= at.front() + seconds)) break;
            auto& q = world().mainQueue();
            if (q.idle()) {
                run->frames(1);
            } else if (q.drain() == 0) {
                // Work is in flight but nothing was ready to run, so the thread yields briefly
                // instead of spinning or advancing module time.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            world().flush();
        }
        return at;
    }
    // A new module on the same data folder, as the next start of the app.
    void restart(host::Settings s) {
        // The old module has to be gone before the new one opens the same data folder. The new
        // world has its own log, so the receiver is added again below.
        run.reset();
        logged.clear();
        run = std::make_unique<test::ModuleRun>(std::move(s));
        world().log().addReceiver([this](std::string_view t, engine::LogLevel l, std::string_view) { logged.push_back({l, std::string(t)}); });
    }
    // Returned by value: restart() then holds its own copy when it destroys the run this came
    // from.
    host::Settings settings() const { return run->rt.settings(); }
};

TEST_F(OutboxTest, ServiceUnavailableTwiceThenOkReachesItOnceWithOneKeyAndGrowingWaits) {
    answers({503, 503, 200});
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    auto at = attemptsWithin(60, 3);
    ASSERT_TRUE(stepUntil([&] { return outbox().pending() == 0; }));
    ASSERT_EQ(at.size(), 3u);
    // The first base wait is 5 s and the second 10 s, each with 20 % jitter either way. That gives
    // 4 to 6 s, raised to the 5 s floor, then 8 to 12 s; the extra 0.05 s allows for the frame
    // step.
    EXPECT_GE(at[1] - at[0], web::firstRetrySeconds);
    EXPECT_LE(at[1] - at[0], 6.05);
    EXPECT_GE(at[2] - at[1], 8);
    EXPECT_LE(at[2] - at[1], 12.05);
    auto reqs = server.requests(kSavePath);
    for (const auto& r : reqs) {
        // An unchanged key and body are what let a service recognise a repeat as the same record.
        EXPECT_EQ(r.header("Idempotency-Key"), reqs[0].header("Idempotency-Key"));
        EXPECT_EQ(r.body, reqs[0].body);
    }
    EXPECT_EQ(field("last"), "accepted HTTP 200");
    EXPECT_EQ(countExactly("上传成功"), 1u);
    EXPECT_EQ(linesContaining("is kept, next attempt in").size(), 2u);
    EXPECT_EQ(countExactly("answer 3"), 1u);   // every answer's body still reaches the log
}

TEST(ScratchFolders, AFolderLeftByAnEarlierProcessWithTheSameIdStartsEmpty) {
    // Process ids are reused: a crashed test's outbox must not reach this test's module.
    const auto stale = std::filesystem::temp_directory_path() /
                       ("ride-test-" + std::to_string(::getpid()) + "-left-behind");
    std::filesystem::create_directories(stale / "data");
    std::ofstream(stale / "data" / "outbox.sqlite") << "an earlier run's records";
    const auto d = test::scratchDir("left-behind");
    EXPECT_EQ(d, stale);
    EXPECT_TRUE(std::filesystem::is_empty(d));
    std::ofstream(d / "mine") << "kept";
    EXPECT_TRUE(std::filesystem::exists(test::scratchDir("left-behind") / "mine"));   // a second use keeps it
}

struct Verdict {
    unsigned status;
    bool retried;
};

class OutboxVerdict : public OutboxTest, public testing::WithParamInterface<Verdict> {};

TEST_P(OutboxVerdict, RetriesWhatMayPassLaterAndSetsAsideWhatNeverWill) {
    // The 200 behind the first status lets a retried record finish, and a retry that should not
    // happen would show up as a second request.
    answers({GetParam().status, 200});
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    // The first wait is at most 6 s, so 30 s without a second request means none is coming, not
    // that it is still due.
    auto at = attemptsWithin(30, 2);
    ASSERT_TRUE(settle());
    if (GetParam().retried) {
        EXPECT_EQ(at.size(), 2u);
        EXPECT_EQ(field("pending"), "0");
        EXPECT_EQ(field("setAside"), "0");
        return;
    }
    EXPECT_EQ(at.size(), 1u);
    EXPECT_EQ(field("pending"), "0");
    EXPECT_EQ(field("setAside"), "1");
    EXPECT_EQ(field("last"), "set aside HTTP " + std::to_string(GetParam().status));
    ASSERT_EQ(linesContaining("is set aside and not sent again").size(), 1u);
    // Kept in the data folder, and still not sent at the next start.
    restart(settings());
    run->seconds(30);
    ASSERT_TRUE(settle());
    EXPECT_EQ(field("setAside"), "1");
    // The count covers both starts: the one request is from before the restart.
    EXPECT_EQ(server.requestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, OutboxVerdict,
                         testing::Values(Verdict{500, true}, Verdict{503, true}, Verdict{408, true}, Verdict{429, true},
                                         Verdict{400, false}, Verdict{404, false}, Verdict{409, false},
                                         Verdict{422, false}),
                         [](const auto& test) { return std::to_string(test.param.status); });

TEST_F(OutboxTest, WaitsDoubleFromFiveSecondsToTenMinutesWithJitter) {
    engine::Rng rng(3);
    for (int failures = 1; failures <= 12; ++failures) {
        // The base runs 5, 10, 20 up to 320 at seven failures; the eighth would be 640 and is
        // capped at 600.
        const double base = std::min(600.0, 5.0 * double(1 << (failures - 1)));
        for (int i = 0; i < 50; ++i) {
            const double d = web::retryDelay(failures, rng.unit());
            // The limits apply after the jitter: one failure could draw 4 s but gives 5, and eight
            // could draw 720 s but give 600. The 1e-9 only absorbs rounding.
            EXPECT_GE(d, std::max(5.0, base * 0.8) - 1e-9);
            EXPECT_LE(d, std::min(600.0, base * 1.2) + 1e-9);
        }
    }
    // Doubling 39 times does not fit a 32-bit shift, so a large count must still come out at the
    // cap. No failures and the lowest draw give the floor.
    EXPECT_EQ(web::retryDelay(40, 1), 600);
    EXPECT_EQ(web::retryDelay(0, 0), 5);
}

TEST_F(OutboxTest, ARecordTheServiceNeverHadIsSentAtTheNextStartWithTheSameKey) {
    // Nothing listens on this port, so the attempt ends without any HTTP status.
    session::Config::saveUserSportData = "http://127.0.0.1:" + std::to_string(web_test::closedPort()) + "/save";
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    ASSERT_TRUE(stepUntil([&] { return field("last").rfind("retry no answer", 0) == 0; }));
    EXPECT_EQ(field("pending"), "1");
    // The route must be in place before the restart, as the new module sends by itself.
    answers({200});
    restart(settings());   // the next start reads the service's address from the settings again
    // Nothing is posted after the restart, so this request can only come from the data folder.
    ASSERT_TRUE(stepUntil([&] { return server.requestCount() == 1 && outbox().pending() == 0; }));
    ASSERT_TRUE(settle());
    auto reqs = server.requests(kSavePath);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_NE(reqs[0].body.find("accountId=4242&"), std::string::npos) << reqs[0].body;
    EXPECT_EQ(reqs[0].header("Idempotency-Key")->size(), 32u);
    restart(settings());
    run->seconds(20);
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requestCount(), 1u);   // gone once accepted
}

TEST_F(OutboxTest, KeysAreFreshForEveryRecordEvenInSeededRuns) {
    answers({200});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    // Waiting for an empty outbox matters: a record still pending would be sent again after the
    // restart and upset the count of 4.
    ASSERT_TRUE(stepUntil([&] { return server.requestCount() == 3 && outbox().pending() == 0; }));
    std::set<std::string> keys;
    for (auto& r : server.requests(kSavePath)) keys.insert(r.header("Idempotency-Key").value_or(""));
    restart(settings());   // same seed
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    ASSERT_TRUE(stepUntil([&] { return server.requestCount() == 4 && outbox().pending() == 0; }));
    keys.insert(server.requests(kSavePath).back().header("Idempotency-Key").value_or(""));
    // If the keys came from the seeded generator, the restarted run would repeat an earlier one
    // and the set would hold fewer than 4. A missing key counts as an empty string, so two of them
    // would also fall short.
    EXPECT_EQ(keys.size(), 4u);
}

TEST_F(OutboxTest, AFormTooLargeToKeepIsTriedOnceAndSaysSo) {
    answers({503});
    web::SportRecord r = aSportRecord();
    // 3000 texts of 500 characters make a form of over 1.5 million bytes.
    r.rpmList.assign(3000, std::string(500, '7'));   // a host that sent very long cadence texts
    ASSERT_TRUE(web::postSportData(world(), r));
    auto at = attemptsWithin(60, 2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(at.size(), 1u);
    EXPECT_EQ(field("pending"), "0");
    EXPECT_EQ(field("last"), "dropped HTTP 503");
    EXPECT_EQ(linesContaining("is tried once and not kept").size(), 1u);
}

TEST_F(OutboxTest, AnUnwritableDataFolderStillUploadsAndSaysOnceThatNothingIsKept) {
    answers({503, 200});
    // A plain file stands where the parent folder should be, so "data" cannot be created below it.
    auto blocker = test::scratchDir("outbox-blocked") / "a-file";
    std::ofstream(blocker) << "not a folder";
    host::Settings s = settings();
    s.dataDir = (blocker / "data").string();
    restart(s);
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    // The second request shows that the retry still works from memory while the module runs.
    ASSERT_TRUE(stepUntil([&] { return server.requestCount() == 2 && outbox().pending() == 0; }));
    EXPECT_EQ(field("durable"), "false");
    EXPECT_EQ(countExactly("上传成功"), 1u);
    auto notice = linesContaining("cannot be kept");
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_NE(notice[0].find(blocker.string()), std::string::npos) << notice[0];
}

} // namespace

namespace {

// The attempts that carried a ride's record (the records the outbox held before do not).
std::vector<RecordedRequest> rideAttempts(const test_support::HttpTestServer& server) {
    std::vector<RecordedRequest> out;
    for (auto& r : server.requests(kSavePath))
        if (r.body.find("sumMileage=") != std::string::npos) out.push_back(r);
    return out;
}

std::string mileageOf(const RecordedRequest& r) {
    const auto at = r.body.find("sumMileage=") + 11;
    return r.body.substr(at, r.body.find('&', at) - at);
}

struct Unkept {
    const char* name;
    bool outboxFull;             // else the form is too large to keep
    const char* nextStartSends;  // the ride as its journal row has it
};

class OutboxUnkept : public OutboxTest, public testing::WithParamInterface<Unkept> {};

// A ride's record the outbox cannot keep is tried once; its journal row stays and goes out at
// the next start. It once went under a key of its own: a second record at the service, or a
// stale one.
TEST_P(OutboxUnkept, ARideTheOutboxCannotKeepStaysItsJournalRowUnderTheSameKey) {
    const Unkept& c = GetParam();
    answers({503});
    if (c.outboxFull) {
        const host::Settings s = settings();
        run.reset();
        auto db = engine::store::SqliteDb::openFile(std::filesystem::path(s.dataDir) / "outbox.sqlite");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                "INSERT INTO records (key, body) SELECT printf('%032d', i), 'old=' || i FROM n");
        restart(s);
        session::ConfigP::accountId = "4242";
        session::ConfigP::watchType = "0";
        ASSERT_TRUE(stepUntil([&] { return outbox().pending() == web::Outbox::maxKept; }));
    }
    web::SportRecord sample = aSportRecord(), end = aSportRecord();
    sample.shownDistance = "0.9";
    end.shownDistance = "1.4";
    if (!c.outboxFull) end.rpmList.assign(3000, std::string(500, '7'));
    web::RideJournal journal;
    journal.keep(world(), web::RideKind::TrackRace, sample);
    ASSERT_TRUE(web::postSportData(world(), end));
    ASSERT_TRUE(stepUntil([&] { return rideAttempts(server).size() == 1 && world().mainQueue().idle(); }));
    EXPECT_EQ(linesContaining("the ride's journal keeps it").size(), 1u);
    const auto key = rideAttempts(server)[0].header("Idempotency-Key");
    answers({200});
    restart(settings());
    ASSERT_TRUE(stepUntil([&] { return rideAttempts(server).size() == 2 && outbox().pending() == 0; }));
    const auto again = rideAttempts(server)[1];
    EXPECT_EQ(again.header("Idempotency-Key"), key);
    EXPECT_EQ(mileageOf(again), c.nextStartSends);
    EXPECT_EQ(linesContaining("is recovered as sport record").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutboxUnkept,
                         testing::Values(Unkept{"outboxFull", true, "1.4"},
                                         // The journal keeps no row that large: the last sample that fit.
                                         Unkept{"formTooLarge", false, "0.9"}),
                         [](const testing::TestParamInfo<Unkept>& p) { return std::string(p.param.name); });

TEST_F(OutboxTest, AModuleThatQuitsBeforeTheServiceHasWhatTheFolderCouldNotKeepSaysItIsLost) {
    answers({503});
    const host::Settings base = settings();
    auto blocker = test::scratchDir("outbox-quit") / "a-file";
    std::ofstream(blocker) << "not a folder";
    struct Case { const char* dataDir; std::size_t lost; };
    const Case cases[] = {{"", 0}, {"unwritable", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataDir);
        host::Settings s = base;
        if (*c.dataDir) s.dataDir = (blocker / "data").string();
        restart(s);
        ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
        ASSERT_TRUE(stepUntil([&] { return field("last") == "retry HTTP 503"; }));
        const std::string key = server.requests(kSavePath).back().header("Idempotency-Key").value_or("");
        run.reset();   // the module quits with the record still waiting
        auto lost = linesContaining("lost with this run");
        ASSERT_EQ(lost.size(), c.lost);
        if (c.lost) {
            EXPECT_NE(lost[0].find(key.substr(0, 8)), std::string::npos) << lost[0];
        }
    }
    restart(base);
}

} // namespace
