/*
 * Drives whole rides through scripted host calls and checks what the race screen shows, what it
 * tells the host and what record it uploads. Each script is one string of commands run by runRide,
 * and its answers are read back by name once the run is over. Tests that look at uploads start a
 * local HTTP server first and pass its flags to the ride, then decode the recorded form bodies.
 * Readings are comma-separated: speed first, distance third, the unit switch sixth and the
 * machine's seconds eighth.
 */
#include "support/http_test_server.hpp"
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

#include <utility>

using test::runRide;

namespace {

// Reverses form encoding: plus becomes a space and %XX becomes one byte, so multi-byte characters
// come back byte by byte. A percent sign with fewer than two characters after it is kept as it
// stands, while one followed by a non-hex letter makes std::stoi throw and fails the test.
std::string urlDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') out += ' ';
        else if (s[i] == '%' && i + 2 < s.size()) { out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)); i += 2; }
        else out += s[i];
    }
    return out;
}

// Keeps the fields in the order sent, duplicates included, because the upload test compares that
// order and then reads values by index. An empty body gives one pair of empty strings, not an
// empty list.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start <= body.size()) {
        auto amp = body.find('&', start);
        // Splitting comes before decoding, so an encoded & or = inside a value can't be taken for
        // a separator.
        std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        auto eq = pair.find('=');
        // Without an equals sign eq is npos, so the whole piece becomes the key and the value
        // stays empty.
        out.emplace_back(urlDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : urlDecode(pair.substr(eq + 1)));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

// Answers the record upload with success and keeps each request for the test to inspect. It must
// outlive the runRide call that uses its flags.
struct WebService {
    test_support::HttpTestServer server;
    WebService() { server.route("/velto/api/saveUserSportData", 200, "{\"ok\":true}"); }
    std::string flags() const { return "--headless --virtual-time --seed 5 --web-base-url " + server.url("/velto/api").substr(0, server.url("/velto/api").size()); }
    std::vector<test_support::RecordedRequest> uploads() const { return server.requests("/velto/api/saveUserSportData"); }
};

// The returned script ends by waiting for gameBegin, so whatever a test appends runs with the race
// already under way.
std::string startRace(const char* code) {
    return std::string("call AppToOrvo obtainUserInfo 777,Ann,http://127.0.0.1:1/a.jpg\ncall AppToOrvo obtainSceneType ") + code +
           "\nwait host gameBegin 20\n";
}

} // namespace

TEST(RaceScreen, OwnClockMachineClockAndTenSecondSamples) {
    test::runSteps({
        {"call AppToOrvo obtainUserInfo 777,Ann,http://127.0.0.1:1/a.jpg"},
        {"call AppToOrvo obtainSceneType 1"},
        {"wait host gameBegin 20"},
        {"advance 59"},
        {"get MainCanvas clock", "00:00 59"},
        {"advance 1"},
        {"get MainCanvas clock", "00:01 00"},
        {"advance 3540"},
        {"get MainCanvas clock", "01:00 00"},
        {"call AppToOrvo obtainBleData 20,5,1.2,70,0,0,0,3725,0,0"},
        {"get MainCanvas clock", "01:02 05"},   // the machine's clock takes over
    });

    std::string feed = startRace("1");
    // No time is advanced between these readings, so the samples must follow the machine's
    // seconds: 9, 10, 10, 11, 20. The first reading at 10 and the one at 20 are taken, giving 22
    // and 25; the second reading at 10 must not add another sample.
    const char* lines[] = {"21,5,1.2,71,0,0,0,9,0,0", "22,5,1.2,72,0,0,0,10,0,0", "23,5,1.2,73,0,0,0,10,0,0",
                           "24,5,1.2,74,0,0,0,11,0,0", "25,5,1.2,75,0,0,0,20,0,0"};
    for (const char* l : lines) feed += std::string("call AppToOrvo obtainBleData ") + l + "\n";
    auto m = runRide(feed + "advance 30\nget MainCanvas PaceList\nget MainCanvas RpmList\nget MainCanvas clock\nquit\n");
    EXPECT_EQ(m.get("MainCanvas PaceList"), "22,25");
    EXPECT_EQ(m.get("MainCanvas RpmList"), "72,75");
    EXPECT_EQ(m.get("MainCanvas clock"), "00:00 20");   // the machine's clock has taken over
}

TEST(RaceScreen, ARaceRiddenToTheEndUploadsWhatTheScreenShowedAndGoesBack) {
    WebService web;
    // The machine's seconds are 0 in every reading here, so the race runs on its own clock.
    std::string script = startRace("1") + "call AppToOrvo obtainBleData 20,31,0.05,62,118,0,0,0,0,0\n";
    for (int s = 10; s <= 400; s += 10)
        script += "advance 10\ncall AppToOrvo obtainBleData 20," + std::to_string(31 + s) + "," + std::to_string(s / 100) + "." +
                  std::to_string(10 + s % 90) + ",6" + std::to_string(s % 10) + ",118,0,0,0,0,0\n";
    // The values are read after the last reading and before the record panel opens, so they can be
    // compared with the upload field by field.
    script += "get movePlayer isCompleteGame\nget MainCanvas distance\nget MainCanvas calorie\nget MainCanvas totalSecond\n"
              "get MainCanvas StartTime\nget MainCanvas PaceList\nget MainCanvas RpmList\n"
              "call MainCanvas showRecordPanal\nsettle 10\nget MainCanvas endRecordPanel\nget MainCanvas recordSpeed\n"
              "call MainCanvas goBackToApp\nquit\n";
    auto r = runRide(script, web.flags());
    ASSERT_EQ(r.get("movePlayer isCompleteGame"), "true");
    auto ups = web.uploads();
    // Finishing, opening the record panel and going back must together send one record, not one
    // each.
    ASSERT_EQ(ups.size(), 1u);
    const auto& req = ups[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    auto f = formFields(req.body);
    std::vector<std::string> names;
    for (auto& [k, v] : f) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"accountId", "startTime", "sumMileage", "sumDuration", "sumCalorie", "deviceType", "turns",
                                               "paceList", "rpmList", "speedUnit"}));
    EXPECT_EQ(f[0].second, "777");
    EXPECT_EQ(f[1].second, r.get("MainCanvas StartTime"));
    EXPECT_EQ(f[2].second, r.get("MainCanvas distance"));   // the machine reported kilometres
    EXPECT_EQ(f[3].second, r.get("MainCanvas totalSecond"));
    EXPECT_EQ(f[4].second, r.get("MainCanvas calorie"));
    EXPECT_EQ(f[5].second, "1");
    EXPECT_EQ(f[6].second, "0");
    EXPECT_EQ(f[7].second, r.get("MainCanvas PaceList"));
    EXPECT_EQ(f[8].second, r.get("MainCanvas RpmList"));
    EXPECT_EQ(f[9].second, "km/h");
    EXPECT_EQ(r.get("MainCanvas endRecordPanel"), "true");
    EXPECT_EQ(r.texts("host").back(), "backToApp");
    EXPECT_EQ(r.texts("scene").back(), "loading");
}

TEST(RaceScreen, ExitBelowHalfAUnitGoesBackWithoutARecord) {
    struct Case { const char* code; const char* distance; const char* unit; const char* title; const char* mileage; const char* device; };
    // A null mileage marks the case that must send no record. 0.5 itself is already enough for
    // one. Unit 1 means miles, converted for the upload: 3.1 × 1.609 is about 4.99. Kilometres go
    // out as the text received, so 12.50 keeps its zero.
    const Case cases[] = {
        {"1", "0.49", "0", "不足500M，不保存当前记录", nullptr, nullptr},
        {"1", "0.5", "0", "是否退出当前训练", "0.5", "1"},
        {"1", "3.1", "1", "是否退出当前训练", "4.99", "1"},
        {"2", "12.50", "0", "是否退出当前训练", "12.50", "1"},
        {"8", "2", "0", "是否退出当前训练", "2", "2"},
        {"12", "2", "0", "是否退出当前训练", "2", "1"},
    };
    for (const Case& c : cases) {
        // A fresh server for each case keeps the upload count from carrying over.
        WebService web;
        auto r = runRide(startRace(c.code) + "call AppToOrvo obtainBleData 20,40," + c.distance + ",60,0," + c.unit + ",0,0,0,0\n" +
                             "advance 90\ncall MainCanvas showExitGame\nget MainCanvas toastTitle\nget MainCanvas exitGameToast\n"
                             "call MainCanvas exitScence\nsettle 10\nget MainCanvas signalBreak\nquit\n",
                         web.flags());
        EXPECT_EQ(r.get("MainCanvas toastTitle"), c.title) << c.distance;
        auto ups = web.uploads();
        auto host = r.texts("host");
        if (!c.mileage) {
            EXPECT_TRUE(ups.empty());
            EXPECT_EQ(host.back(), "backToApp");
            continue;
        }
        ASSERT_EQ(ups.size(), 1u) << c.distance;
        auto f = formFields(ups[0].body);
        EXPECT_EQ(f[2].second, c.mileage) << c.distance;
        EXPECT_EQ(f[5].second, c.device) << c.code;
        EXPECT_EQ(r.get("MainCanvas signalBreak"), "true");
        // With a record to send, the exit leaves signalBreak set and backToApp is not the last
        // host message, unlike the short ride above.
        EXPECT_NE(host.back(), "backToApp");
    }
}

TEST(RaceScreen, RankingRowsViewToggleTipsAndAverageSpeed) {
    auto r = runRide(startRace("1") +
                     "call AppToOrvo obtainBleData 20,40,5,60,0,0,0,900,0,0\n"
                     "get MainCanvas liveRanking\n"
                     "call MainCanvas coachShowRecordPanal\nget MainCanvas recordSpeed\nget MainCanvas endRecordPanel\n"
                     "call MainCanvas changeAngle\nget MainCanvas cameraType\nget movePlayer cameraTag\n"
                     "call AppToOrvo obtainBleState true\ncall MainCanvas connectToBle\nget MainCanvas TipsContent\n"
                     "advance 2.1\nget MainCanvas TipsContent\n"
                     "call AppToOrvo obtainBleState false\ncall MainCanvas connectToBle\nget MainCanvas TipsContent\nquit\n");
    EXPECT_NE(r.get("MainCanvas liveRanking").find('*'), std::string::npos);
    // The time comes from the reading's 900 seconds, a quarter of an hour: 5 / 0.25 = 20.
    EXPECT_EQ(r.get("MainCanvas recordSpeed"), "20");   // 5 in 15 minutes
    EXPECT_EQ(r.get("MainCanvas endRecordPanel"), "true");
    EXPECT_EQ(r.get("MainCanvas cameraType"), "1");
    EXPECT_EQ(r.get("movePlayer cameraTag"), "MainCamera");
    EXPECT_EQ(r.get("MainCanvas TipsContent", 0), "设备已连接");
    // The tip has cleared itself after 2.1 seconds; the second argument of get picks which answer
    // to the repeated question is meant.
    EXPECT_EQ(r.get("MainCanvas TipsContent", 1), "");
    EXPECT_EQ(r.get("MainCanvas TipsContent", 2), "正在连接设备");
    auto host = r.texts("host");
    // The button method is called twice, but the host is asked to connect just once in the whole
    // run.
    EXPECT_EQ(std::count(host.begin(), host.end(), "connectToBle"), 1);
    // Before the start the view toggle does nothing; with no time ridden the average is 0.
    auto early = runRide("call AppToOrvo obtainSceneType 1\nadvance 5\ncall MainCanvas changeAngle\nget MainCanvas cameraType\n"
                         "call MainCanvas coachShowRecordPanal\nget MainCanvas recordSpeed\nquit\n");
    EXPECT_EQ(early.get("MainCanvas cameraType"), "0");
    EXPECT_EQ(early.get("MainCanvas recordSpeed"), "0");
}

TEST(RaceScreen, AMissingAvatarIsOneLogLineAndTheRecordStillGoesOut) {
    WebService web;
    // The avatar is served from the same server as the upload, so the failed picture and the
    // successful record can be checked in one run.
    web.server.route("/a.jpg", 404, "not here", "text/plain");
    auto r = runRide("call AppToOrvo obtainUserInfo 777,Ann," + web.server.url("/a.jpg") + "\ncall AppToOrvo obtainSceneType 1\n"
                     "wait host gameBegin 20\ncall AppToOrvo obtainBleData 20,40,1,60,0,0,0,0,0,0\nadvance 5\n"
                     "call MainCanvas showRecordPanal\nsettle 10\nadvance 1\nsettle 10\nquit\n",
                     web.flags() + " --print-log");
    EXPECT_EQ(web.uploads().size(), 1u);
    auto avatarRequests = web.server.requests("/a.jpg");
    // One request means the 404 is not retried, even though the ride goes on for several seconds.
    ASSERT_EQ(avatarRequests.size(), 1u);
    EXPECT_EQ(avatarRequests[0].target, "/a.jpg?imageMogr2/format/jpg/quality/40");
    int avatarLines = 0;
    // Matching on the file name counts any log line about the avatar, whatever its wording;
    // --print-log is passed so that the log can be read here.
    for (auto& l : r.texts("log")) avatarLines += l.find("a.jpg") != std::string::npos;
    EXPECT_EQ(avatarLines, 1);
}
