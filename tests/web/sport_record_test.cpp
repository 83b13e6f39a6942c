/*
 * Checks how a ride's figures become a form post to the web service, from the distance text on the
 * screen to the log lines the answer leaves. Two tables pin the plain conversions, mileage and
 * device type. The upload tests hand a record to postSportData, step the world until the server or
 * the outbox shows progress, then read the recorded request and `logged`. Account and unit come
 * from the ConfigP statics, so a test sets them before it posts. The last test holds the journal's
 * encoder to the same bytes as the upload's form.
 */
#include "web/sport_record.hpp"

#include "engine/net/form_encoding.hpp"
#include "engine/net/http_client.hpp"
#include "engine/util/text.hpp"
#include "session/process_records.hpp"
#include "web/web_fixture.hpp"
#include "web/outbox.hpp"

using test_support::Reply;
using web::RideKind;
using web::SportRecord;

namespace {

// ------------------------------------------------------------------ mileage

struct Mileage {
    // The text as the ride screen shows it: miles when watchType is "1", kilometres when it is
    // "0".
    std::string shown;
    std::string watchType;
    float milesPerKm;
    // nullopt means there is no mileage to send, which is different from an upload of "0".
    std::optional<std::string> uploaded;
    // GoogleTest finds this by argument-dependent lookup and prints the case with it in failure
    // messages, in place of raw bytes.
    friend void PrintTo(const Mileage& m, std::ostream* os) {
        *os << '"' << m.shown << "\" watchType " << m.watchType << " per km " << m.milesPerKm;
    }
};

class MileageConversion : public testing::TestWithParam<Mileage> {};

// Miles are divided by milesPerKm and rounded to two decimals, and trailing zeros are dropped: 10
// / 0.621 = 16.103, which is sent as "16.1" and not "16.10".
TEST_P(MileageConversion, GivesKilometresRoundedHalfToEven) {
    const auto& c = GetParam();
    EXPECT_EQ(web::uploadedMileage(c.shown, c.watchType, c.milesPerKm), c.uploaded);
}

// 3.1 / 0.621 = 4.992 gives "4.99". -0.001 rounds to zero and must lose its sign as well. With a
// factor of 1 the ties show: 0.125 is 12.5 hundredths and goes down to 12, 0.375 is 37.5 and goes
// up to 38. 3e38 still fits a float, but 3e38 / 0.621 is about 4.8e38, past the largest float, so
// the quotient is infinite and nothing is sent.
INSTANTIATE_TEST_SUITE_P(Cases, MileageConversion, testing::Values(
    Mileage{"3.1", "1", 0.621f, "4.99"},
    Mileage{"10", "1", 0.621f, "16.1"},
    Mileage{"0", "1", 0.621f, "0"},
    Mileage{"0.621", "1", 0.621f, "1"},
    Mileage{"42.195", "1", 0.621f, "67.95"},
    Mileage{" 3.1 ", "1", 0.621f, "4.99"},
    Mileage{"-0.001", "1", 0.621f, "0"},
    // Exact halves go to the even neighbour; values just below a half stay below.
    Mileage{"0.125", "1", 1.0f, "0.12"},
    Mileage{"0.375", "1", 1.0f, "0.38"},
    Mileage{"2.625", "1", 1.0f, "2.62"},
    Mileage{"1.005", "1", 1.0f, "1"},  // the float is 1.00499999...
    Mileage{"1e20", "1", 1.0f, "100000002004087734272"},
    // Metric: the label's text as it is.
    Mileage{"12.50", "0", 0.621f, "12.50"},
    Mileage{"3.1", "0", 0.621f, "3.1"},
    Mileage{"abc", "0", 0.621f, "abc"},
    // Imperial but not a finite number: nothing to send.
    Mileage{"abc", "1", 0.621f, std::nullopt},
    Mileage{"", "1", 0.621f, std::nullopt},
    Mileage{"inf", "1", 0.621f, std::nullopt},
    Mileage{"nan", "1", 0.621f, std::nullopt},
    Mileage{"3e38", "1", 0.621f, std::nullopt}));

// ------------------------------------------------------------------ device type

struct Device {
    RideKind kind;
    std::string scene;
    std::string type;
    friend void PrintTo(const Device& d, std::ostream* os) { *os << int(d.kind) << ' ' << d.scene; }
};

class DeviceType : public testing::TestWithParam<Device> {};

// The scene name alone does not decide: "boat1" gives "2" for a track race but "1" for a free
// ride, and "boatRoom" the other way round.
TEST_P(DeviceType, IsTwoOnlyInThatRidesBoatScenes) {
    EXPECT_EQ(web::deviceTypeFor(GetParam().kind, GetParam().scene), GetParam().type) << GetParam().scene;
}

// The head-to-head rows expect "1" even in "boat1", so a plain search for "boat" in the scene name
// would fail here.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceType, testing::Values(
    Device{RideKind::TrackRace, "boat1", "2"}, Device{RideKind::TrackRace, "boat2", "2"},
    Device{RideKind::TrackRace, "boat3", "2"}, Device{RideKind::TrackRace, "boat4", "2"},
    Device{RideKind::TrackRace, "VRBoatHome", "2"}, Device{RideKind::TrackRace, "bike1", "1"},
    Device{RideKind::TrackRace, "bike4", "1"}, Device{RideKind::TrackRace, "VRHome", "1"},
    Device{RideKind::TrackRace, "boatRoom", "1"}, Device{RideKind::HeadToHead, "boat1", "1"},
    Device{RideKind::HeadToHead, "bikePkRoom", "1"}, Device{RideKind::FreeRide, "boatRoom", "2"},
    Device{RideKind::FreeRide, "bikeRoom", "1"}, Device{RideKind::FreeRide, "boat1", "1"}));

// ------------------------------------------------------------------ the upload

using web_test::aSportRecord;
using web_test::kSavePath;

class SportRecordUpload : public web_test::WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        session::ConfigP::accountId = "10086";
        server.route(kSavePath, 200, R"({"code":0})");
    }
    // Uploads and returns the one request the service received.
    test_support::RecordedRequest upload(const SportRecord& r) {
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_TRUE(web::postSportData(world(), r));
        EXPECT_TRUE(stepUntil([&] { return server.requestCount() >= 1; }));
        // The requests are counted only after settling, so that a second send of the same record
        // would break the size check below.
        EXPECT_TRUE(settle());
        auto got = server.requests(kSavePath);
        EXPECT_EQ(got.size(), 1u);
        // With no request an empty one is returned, so the caller's checks fail instead of
        // indexing an empty vector.
        return got.empty() ? test_support::RecordedRequest{} : got[0];
    }
    // Gives the value still escaped, as it stands in the body. The "=" is part of the comparison,
    // so a name that is only the beginning of a longer one does not match; "<missing>" tells an
    // absent field from an empty one.
    std::string field(const std::string& body, const std::string& name) {
        for (auto pair : engine::text::split(body, '&'))
            if (pair.substr(0, name.size() + 1) == name + "=") return std::string(pair.substr(name.size() + 1));
        return "<missing>";
    }
};

TEST_F(SportRecordUpload, SendsTheFieldsInOrderByteForByte) {
    session::ConfigP::watchType = "1";
    auto req = upload(aSportRecord());
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, kSavePath);
    EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(req.header("Basic"));
    // The outbox's key for this record: 128 random bits in hex.
    auto key = req.header("Idempotency-Key");
    // Fatal, since the lines below dereference the key.
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos) << *key;
    EXPECT_EQ(req.body,
              "accountId=10086&startTime=2024-03-05+07%3A08%3A09&sumMileage=4.99&sumDuration=1830&sumCalorie=87.5"
              "&deviceType=1&turns=412&paceList=18.5%2C21%2C19.75&rpmList=60%2C72%2C70&speedUnit=mph");
}

TEST_F(SportRecordUpload, MetricDistanceTextIsSentUnchanged) {
    session::ConfigP::watchType = "0";
    SportRecord r = aSportRecord();
    // The trailing zero matters: a conversion to a number and back would send "12.5".
    r.shownDistance = "12.50";
    const std::string body = upload(r).body;
    EXPECT_EQ(field(body, "sumMileage"), "12.50");
    EXPECT_EQ(field(body, "speedUnit"), "km%2Fh");
}

TEST_F(SportRecordUpload, BoatSceneUploadsDeviceTypeTwo) {
    SportRecord r = aSportRecord();
    // The device type travels in the record, so it is worked out here from the scene name and no
    // boat scene has to be loaded.
    r.deviceType = web::deviceTypeFor(RideKind::TrackRace, "boat3");
    EXPECT_EQ(field(upload(r).body, "deviceType"), "2");
}

TEST_F(SportRecordUpload, RideWithoutSamplesSendsEmptyLists) {
    SportRecord r = aSportRecord();
    r.paceList.clear();
    r.rpmList.clear();
    const std::string body = upload(r).body;
    // Both names stay in the form with nothing after the "=". The closing "&" proves that rpmList
    // is empty too, as speedUnit follows it.
    EXPECT_NE(body.find("&turns=412&paceList=&rpmList=&"), std::string::npos) << body;
}

TEST_F(SportRecordUpload, TextIsUtf8AndEscaped) {
    SportRecord r = aSportRecord();
    // Unescaped, the "&" would end the field and "x=1" would arrive as a field of its own. The
    // Chinese character is three bytes in UTF-8, hence three percent codes.
    r.turns = "12 次&x=1";
    EXPECT_EQ(field(upload(r).body, "turns"), "12+%E6%AC%A1%26x%3D1");
}

TEST_F(SportRecordUpload, ImperialDistanceThatIsNotANumberSendsNothingAndSaysWhy) {
    session::ConfigP::watchType = "1";
    SportRecord r = aSportRecord();
    r.shownDistance = "--";
    EXPECT_FALSE(web::postSportData(world(), r));
    // The refusal is immediate: no frame has been stepped, and the HTTP client has nothing under
    // way.
    EXPECT_EQ(world().service<engine::net::HttpClient>().pending(), 0u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, engine::LogLevel::Error);
    EXPECT_NE(logged[0].text.find("'--'"), std::string::npos) << logged[0].text;
}

struct Answer {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    unsigned status;
    std::string body;
    bool success;
    friend void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
};

// WithParamInterface and not TestWithParam, which would bring in testing::Test a second time
// beside the one from WebTest.
class SportRecordAnswer : public web_test::WebTest, public testing::WithParamInterface<Answer> {};

TEST_P(SportRecordAnswer, SuccessIsLoggedOnlyForAGoodAnswerAndTheBodyAlways) {
    server.route(kSavePath, GetParam().status, GetParam().body);
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    // last() reads "none" until an upload has come to an end, good or bad, so this wait works for
    // the failing cases too.
    ASSERT_TRUE(stepUntil([&] { return web::Outbox::Instance(world()).last() != "none"; }));
    EXPECT_EQ(countExactly("上传成功"), GetParam().success ? 1u : 0u);
    EXPECT_EQ(countExactly(GetParam().body), 1u);
    // A failure is one error line naming it, then the body as for any answer.
    EXPECT_EQ(logged.size(), 2u);
    if (!GetParam().success) {
        EXPECT_EQ(logged[0].text.rfind("sport record upload failed: HTTP ", 0), 0u) << logged[0].text;
    }
}

// The 201 case has a body that is not JSON, so success cannot depend on finding a code in the
// answer's text.
INSTANTIATE_TEST_SUITE_P(Cases, SportRecordAnswer, testing::Values(
    Answer{"saved", 200, R"({"code":0,"msg":"ok"})", true},
    Answer{"created", 201, "created", true},
    Answer{"notFound", 404, "no such api", false},
    Answer{"serverError", 500, R"({"code":500})", false}),
    [](const auto& test) { return test.param.name; });

TEST_F(SportRecordUpload, ARedirectIsAFailureAndTheFormGoesNowhereElse) {
    test_support::Reply moved;
    moved.status = 302;
    moved.body = "moved";
    moved.headers = {{"Location", "/elsewhere"}};
    server.route(kSavePath, moved);
    // This target would answer 200, so a client that followed the redirect would log a success and
    // leave a request here.
    server.route("/elsewhere", 200, "here");
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    ASSERT_TRUE(stepUntil([&] { return web::Outbox::Instance(world()).last() != "none"; }));
    EXPECT_EQ(countExactly("上传成功"), 0u);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0].text.rfind("sport record upload failed: HTTP 302", 0), 0u) << logged[0].text;
    EXPECT_TRUE(server.requests("/elsewhere").empty());
}

TEST_F(SportRecordUpload, AHugeAnswerIsCappedAndNoLogLineHoldsIt) {
    // 3 MiB against a limit of 1 MiB (1048576 bytes). The status is 200, yet an answer cut off at
    // the limit counts as a failure.
    server.route(kSavePath, 200, std::string(3 * 1024 * 1024, 'x'));
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    ASSERT_TRUE(stepUntil([&] { return web::Outbox::Instance(world()).last() != "none"; }));
    EXPECT_EQ(countExactly("上传成功"), 0u);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0].text.rfind("sport record upload failed: response over 1048576 bytes", 0), 0u) << logged[0].text;
    for (auto& l : logged) EXPECT_LE(l.text.size(), engine::Log::kMaxLineBytes + 64);
}

TEST_F(SportRecordUpload, UnreachableServiceStillCallsBackAndLogsAnEmptyBody) {
    session::Config::saveUserSportData = "http://127.0.0.1:" + std::to_string(web_test::closedPort()) + "/save";
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    ASSERT_TRUE(stepUntil([&] { return web::Outbox::Instance(world()).last() != "none"; }));
    EXPECT_EQ(countExactly("上传成功"), 0u);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].text.rfind("sport record upload failed: ", 0), 0u) << logged[0].text;
    // The body's line is written even when no answer came, and is then empty.
    EXPECT_EQ(logged[1].text, "");
}

TEST_F(SportRecordUpload, ASceneChangeBeforeTheAnswerCutsNothingOff) {
    // The record belongs to the outbox, not to the ride's scene: the answer still arrives.
    server.hold(kSavePath);
    ASSERT_TRUE(web::postSportData(world(), aSportRecord()));
    // The scene may change only once the request has reached the server; before that the test
    // would not cover an upload in flight.
    ASSERT_TRUE(stepUntil([&] { return server.requestCount() >= 1; }));
    world().loadScene("boat1");
    run->frames(1);
    server.release(kSavePath);
    ASSERT_TRUE(stepUntil([&] { return web::Outbox::Instance(world()).pending() == 0; }));
    EXPECT_EQ(countExactly("上传成功"), 1u);
    // Still one request: the scene change neither cancelled the upload nor caused a second one.
    EXPECT_EQ(server.requestCount(), 1u);
}

} // namespace

// The journal writes its row with its own encoder, into a buffer it keeps between samples; a
// recovered ride uploads that row as it stands, so it must be the upload's body byte for byte,
// whatever the buffer held before.
TEST(SportRecordForm, TheJournalsEncoderWritesTheUploadsBodyOverAnyEarlierOne) {
    const SportRecord plain = aSportRecord();
    SportRecord odd = plain;
    odd.startTime = "2027/01/02 9:00 +späť&=";
    odd.turns = "a b,c";
    // An empty item, an item holding the list's own separator, multi-byte text, and a literal
    // percent sign that has to be escaped itself and not taken for an escape.
    odd.paceList = {"", "1,5", "速度", "%20"};
    odd.rpmList = {};
    SportRecord empty;
    struct Case { const char* name; const SportRecord* record; const char* account; const char* mileage; const char* watchType; };
    const Case cases[] = {
        {"plain", &plain, "acc-1", "1.25", "0"},
        {"escaped texts and lists, in miles", &odd, "user name&x=y", "4.99", "1"},
        {"nothing shown yet", &empty, "", "", ""},
    };
    // Declared outside the loop and not cleared between cases, so each form is written over the
    // one before. An encoder that appended, or left an old tail standing, would fail the
    // comparison.
    std::string body(300, 'x');   // what an earlier, longer sample left
    for (const Case& c : cases) {
        web::encodeSportRecordForm(body, *c.record, c.account, c.mileage, c.watchType);
        EXPECT_EQ(body, engine::net::formEncode(web::sportRecordForm(*c.record, c.account, c.mileage, c.watchType))) << c.name;
    }
}
