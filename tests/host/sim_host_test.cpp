/*
 * Starts the ride binary with its simulated host as a child process and checks the exit code, the
 * summary rows and the log lines it prints. runSim builds the command, waits for the process to
 * end and returns both output streams in a SimRun. The tests then read summary values through
 * row() and check the sequence of events with inOrder. A test that expects a stored record creates
 * its test::Backend first and passes it in, so the server is up for the whole run.
 */
#include "support/backend.hpp"
#include "support/ride_process.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// exitCode stays -1 unless the command exited normally, so a check for 0 also catches a run that
// never started.
struct SimRun {
    int exitCode = -1;
    std::string out, err;
    // The value of a summary row ("  rank:      2 of 5"), or "<none>".
    std::string row(const std::string& name) const {
        // The key includes the two-space indent and the colon, so "rank" does not pick up the
        // "ranking" row. The first matching line wins.
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            auto key = "  " + name + ":";
            // Skips the padding after the colon: in "  rank:      2 of 5" the key is 7 characters
            // long and the value starts at index 13.
            if (l.rfind(key, 0) == 0) return l.substr(l.find_first_not_of(' ', key.size()));
        }
        return "<none>";
    }
};

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A loopback port that nobody listens on: bound, read back and closed again.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel choose a free port; getsockname then reads
    // back which one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Against the real backend when one is given, else against a port nobody listens on.
SimRun runSim(const std::string& args, const test::Backend* backend = nullptr) {
    // Numbers the scratch directories, so several runs in one test process keep their data and
    // output files apart.
    static int n = 0;
    auto dir = test::scratchDir("sim" + std::to_string(++n));
    int port = backend ? backend->port() : closedPort();
    // The shell splits this string, so args may hold several options but no value with a space in
    // it. The web and room addresses share one port, and stdout and stderr go to separate files.
    std::string cmd = std::string(RIDE_BINARY) + " --host sim --headless --virtual-time --data-dir " + (dir / "data").string() +
                      " --web-base-url http://127.0.0.1:" + std::to_string(port) + "/velto/api" +
                      " --room-server-url ws://127.0.0.1:" + std::to_string(port) + " " + args +
                      " > " + (dir / "out").string() + " 2> " + (dir / "err").string();
    SimRun r;
    // Blocks until the child is done, so both output files are complete when they are read below.
    int rc = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(dir / "out");
    r.err = slurp(dir / "err");
    return r;
}

const char* kRowing = "/work/shared/data/row-rp3-2016.telemetry";

} // namespace

namespace {
// Each of `texts` appears in `out`, each after the one before: a missing one fails, where
// comparing two find() results would take npos for "last".
testing::AssertionResult inOrder(const std::string& out, std::initializer_list<std::string_view> texts) {
    // The search resumes behind the previous match, so one occurrence in the output cannot satisfy
    // two entries.
    std::size_t from = 0;
    std::string_view before = "the start";
    for (std::string_view t : texts) {
        const std::size_t at = out.find(t, from);
        if (at == std::string::npos)
            return testing::AssertionFailure() << "\"" << t << "\" is not after " << before << " in:\n" << out;
        from = at + t.size();
        before = t;
    }
    return testing::AssertionSuccess();
}
} // namespace

TEST(SimHost, AHeadlessRaceFinishesGoesBackToTheHostAndSumsUp) {
    test::Backend backend("sim-backend");
    auto r = runSim("--scene 1 --seed 3", &backend);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.row("ended"), "backToApp");
    EXPECT_EQ(r.row("scene"), "bike1 (code 1)");
    EXPECT_NE(r.row("rank").find(" of 5"), std::string::npos) << r.row("rank");
    EXPECT_NE(r.row("distance").find(" km"), std::string::npos) << r.row("distance");
    EXPECT_NE(r.row("duration"), "<none>");
    EXPECT_EQ(r.row("upload"), "1 record sent, no failure logged");
    // The host's side of the conversation, in order.
    EXPECT_TRUE(inOrder(r.out, {"loadSceneType -> obtainSceneType 1", "tellMeBleState -> obtainBleState True", "gameBegin",
                                 "final ranking: place", "MainCanvas showRecordPanal", "MainCanvas goBackToApp",
                                 "module: backToApp"}));
    EXPECT_EQ(r.out.find("module error"), std::string::npos) << r.out;
}

TEST(SimHost, ASeededRaceRepeatsExactly) {
    test::Backend backend("sim-repeat");
    // Both runs use the same backend, and so the same port; only the data directory differs. The
    // whole of stdout is compared, so anything printed that depends on that directory or on real
    // time would fail the test.
    auto a = runSim("--scene 4 --seed 5", &backend), b = runSim("--scene 4 --seed 5", &backend);
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    EXPECT_EQ(a.out, b.out);
}

// Miles on the screen; the record stores kilometres and says its speed samples are in mph.
TEST(SimHost, ImperialRidesShowMilesAndTheRecordSaysItsUnit) {
    test::Backend backend("sim-imperial");
    auto r = runSim("--scene 2 --seed 3 --imperial", &backend);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.row("distance").find(" miles"), std::string::npos) << r.row("distance");
    EXPECT_EQ(r.row("upload"), "1 record sent, no failure logged");
    // No option names an account, so the record has to arrive under the id the host uses by
    // default, 10001.
    EXPECT_NE(backend.records("10001").find("\"speedUnit\":\"mph\""), std::string::npos) << backend.records("10001");
}

TEST(SimHost, AReplayedRowingSessionShowsItsStrokesInABoatRace) {
    if (!std::filesystem::exists(kRowing)) GTEST_SKIP() << kRowing << " is not on this machine";
    // Runs without a backend: the race has to reach backToApp and exit with 0 although no server
    // answers.
    auto r = runSim(std::string("--scene 7 --seed 3 --replay ") + kRowing);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.row("scene"), "boat1 (code 7)");
    EXPECT_EQ(r.row("ended"), "backToApp");
    // The race ends before the recording does; the screen keeps the strokes and the machine
    // clock of the last reading it took, which must be one reading of the recording.
    long long strokes = std::stoll(r.row("strokes"));
    EXPECT_GT(strokes, 100);
    std::ifstream rec(kRowing);
    std::string clock;
    for (std::string l; std::getline(rec, l);) {
        std::vector<std::string> f;
        // Drops the text up to the first tab and splits the rest at commas; a reading has ten
        // fields.
        std::stringstream ss(l.substr(l.find('\t') + 1));
        for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
        // Field 6 holds the stroke count and field 7 the clock in seconds. The first reading with
        // the displayed count is taken; if there is none, clock stays empty and the comparison
        // below fails.
        if (f.size() == 10 && f[6] == std::to_string(strokes)) {
            long long s = std::stoll(f[7]);
            // Minutes are not wrapped into hours: 605 s gives "10:05" and 3661 s gives "61:01".
            clock = std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
            break;
        }
    }
    EXPECT_EQ(r.row("duration"), clock);
}

TEST(SimHost, BadOptionsAreRefusedWithAClearMessage) {
    auto dir = test::scratchDir("simbad");
    std::ofstream(dir / "bad.telemetry") << "1\t20,0,0,0,0,0,0,1,0,0\nnot a reading\n";
    struct { std::string args; std::string says; } cases[] = {
        {"--profile 60:fast", "segment 1 '60:fast'"},
        {"--profile 60", "needs the form seconds:speed"},
        {"--scene 99", "--scene"},
        {"--replay " + (dir / "bad.telemetry").string(), "bad.telemetry:2: expected <seconds><TAB>"},
        {"--replay " + (dir / "none.telemetry").string(), "none.telemetry"},
        {"--nick A,B", "holds a comma"},
    };
    for (auto& c : cases) {
        auto r = runSim(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << " -> " << r.err;
        // A refused option must stop the program before it prints any summary.
        EXPECT_EQ(r.out.find("ride summary"), std::string::npos) << c.args;
    }
}

TEST(SimHost, ARideThatCannotEndIsGivenUpInsteadOfRunningForever) {
    // One segment of 60 s at speed 0 covers no distance, so the race cannot finish. The host must
    // still print its summary, but exit with 1.
    auto r = runSim("--scene 1 --seed 3 --profile 60:0");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.row("ended").find("gave up: the ride did not end within"), std::string::npos) << r.out;
    EXPECT_EQ(r.row("upload"), "none (the race did not finish)");
}

TEST(SimHost, QuitAfterEndsTheRideEarlyWithASummary) {
    auto r = runSim("--scene 8 --seed 3 --quit-after 40");
    // Stopping on request counts as success, unlike giving up, which exits with 1.
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.row("ended").find("stopped by --quit-after 40"), std::string::npos) << r.out;
    EXPECT_EQ(r.row("rank"), "not final (the race did not finish)");
    EXPECT_NE(r.row("strokes"), "<none>");   // the model rows in a boat scene
}

TEST(SimHost, TheLobbyCodeJoinsARoomRacesAndComesBackThroughTheLobby) {
    test::Backend backend("sim-pk");
    auto r = runSim("--scene 11 --seed 3", &backend);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.row("ended"), "backToApp");
    // Compares everything from " of " onwards, so any place passes but the field must be exactly
    // five: "3 of 5" becomes " of 5". A row without " of " makes substr throw, which also fails
    // the test.
    EXPECT_EQ(r.row("rank").substr(r.row("rank").find(" of ")), " of 5") << r.row("rank");
    EXPECT_EQ(r.row("upload"), "1 record sent, no failure logged");
    // The space after "results: 1" keeps a longer number such as 10 from matching.
    EXPECT_TRUE(inOrder(r.out, {"room1 isCanjoinRoom", "gameBegin", "results: 1 ", "pkUI backToLobby", "LobbyCtrl goToAPP",
                                 "module: backToApp"}));
    EXPECT_EQ(r.out.find("module error"), std::string::npos) << r.out;
}

TEST(SimHost, AFreeRideRidesUntilTheProfileIsOverThenLeavesAndUploads) {
    test::Backend backend("sim-free-ride");
    // Two segments, 30 s at 18-26 and 60 s at 26, make a profile of 90 s.
    auto r = runSim("--scene 6 --seed 3 --profile 30:18-26,60:26", &backend);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.row("ended"), "backToApp");
    EXPECT_EQ(r.row("scene"), "bikeRoom (code 6)");
    EXPECT_EQ(r.row("upload"), "1 record sent, no failure logged") << r.out;
    EXPECT_NE(r.row("ranking").find("Demo Rider"), std::string::npos) << r.out;
    EXPECT_TRUE(inOrder(r.out, {"gameBegin", "FreeMotionUICtrl showExitGame", "FreeMotionUICtrl goBackToLobby", "module: backToApp"}));
    EXPECT_EQ(r.out.find("module error"), std::string::npos) << r.out;
}
