#include "host/stdio_lines.hpp"
#include "support/ride_process.hpp"
#include "support/ride_session.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using host::Command;
using host::LineSplitter;
using host::parseCommand;

TEST(StdioHost, DurationsAreFiniteAndBoundedAndTheErrorNamesTheBound) {
    // Each of these once hung the host for good or ran for days of frames.
    auto r = test::runRide(
        "advance nan\nadvance 1e7\nadvance -1\nadvance inf\n"
        "wait host gameBegin nan\nwait host gameBegin 1e300\nsettle nan\n"
        "advance 0.5\nget Config coefficientOfSpeed\nquit\n");
    EXPECT_EQ(r.exitCode, 0);
    auto errors = r.texts("error");
    // One error for each of the seven bad durations; the valid commands after them still run.
    ASSERT_EQ(errors.size(), 7u);
    for (auto& e : errors) EXPECT_NE(e.find("from 0 to 21600"), std::string::npos) << e;
    EXPECT_EQ(r.get("Config coefficientOfSpeed"), "0.45");
    ASSERT_EQ(r.of("get").size(), 1u);
    // The time stamp shows that the refused commands did not move the clock: only the valid
    // advance of 0.5 s did.
    EXPECT_EQ(r.of("get")[0].substr(0, 5), "0.500");
}

TEST(StdioHost, CommandsParseToTheirPartsAndBadOnesSayWhy) {
    // What first is compared with depends on the verb: the error text for Bad, the target for
    // Call, and the text for the others. A Bad command must leave seconds at 0.
    struct Case { const char* line; Command::Verb verb; const char* first; double seconds; };
    // The bound itself is accepted, 21600, and 21600.5 is not. In "wait host a b c 5" the last
    // word is the bound and everything before it is the text to wait for, spaces included.
    const Case cases[] = {
        {"", Command::Verb::None, "", 0},
        {"# a comment", Command::Verb::None, "", 0},
        {"call AppToOrvo obtainBleData 20,5, 0.3", Command::Verb::Call, "AppToOrvo", 0},
        {"call AppToOrvo", Command::Verb::Bad, "call needs an object and an operation", 0},
        {"advance 2.5", Command::Verb::Advance, "", 2.5},
        {"advance 21600", Command::Verb::Advance, "", 21600},
        {"advance 21600.5", Command::Verb::Bad, "advance needs a number of seconds from 0 to 21600", 0},
        {"wait host backToApp 5", Command::Verb::Wait, "backToApp", 5},
        {"wait host a b c 5", Command::Verb::Wait, "a b c", 5},
        {"wait host backToApp -inf", Command::Verb::Bad, "wait host needs a bound in seconds from 0 to 21600", 0},
        {"settle NaN", Command::Verb::Bad, "settle needs a number of seconds from 0 to 21600", 0},
        {"get ConfigP accountId", Command::Verb::Get, "ConfigP accountId", 0},
        {"get  ", Command::Verb::Bad, "get needs a target", 0},
        {"key F11 ", Command::Verb::Key, "F11", 0},
        {"key", Command::Verb::Bad, "key needs the name of a key", 0},
        {"click Canvas/backBtn", Command::Verb::Click, "Canvas/backBtn", 0},
        {"click ", Command::Verb::Bad, "click needs an object", 0},
        {"fly away", Command::Verb::Bad, "unknown command 'fly'", 0},
    };
    for (const Case& c : cases) {
        Command got = parseCommand(c.line);
        EXPECT_EQ(got.verb, c.verb) << c.line;
        std::string first = got.verb == Command::Verb::Bad ? got.error
                          : got.verb == Command::Verb::Call ? std::string(got.target) : std::string(got.text);
        EXPECT_EQ(first, c.first) << c.line;
        EXPECT_EQ(got.seconds, c.seconds) << c.line;
    }
    // The table looks only at the target of a call. The argument is the rest of the line as it
    // stands, with its commas and inner space.
    Command call = parseCommand("call AppToOrvo obtainBleData 20,5, 0.3");
    EXPECT_EQ(call.op, "obtainBleData");
    EXPECT_EQ(call.arg, "20,5, 0.3");
}

TEST(StdioHost, LinesAreSplitWholeAndAnEndlessLineIsCutNotKept) {
    // With a limit of 10, "advance 1" has 9 characters and is put together from two chunks. The
    // line of 19 characters is reported once, with empty text and the flag set, and splitting goes
    // on after its newline.
    LineSplitter s(10);
    s.feed("get a\r\nadv");
    s.feed("ance 1\n0123456789abcdef");
    s.feed("xyz\nquit");
    // "quit" has no newline, so finish() is what releases it as a line.
    s.finish();
    std::vector<std::pair<std::string, bool>> got;
    for (LineSplitter::Line l; s.next(l);) got.emplace_back(l.text, l.tooLong);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                       {"get a", false}, {"advance 1", false}, {"", true}, {"quit", false}}));
}

TEST(StdioHost, AFloodOnTheWallClockGetsOneWholeAnswerPerCommandAndAnInputThatGoesOnAfterQuitEndsCleanly) {
    // Paced by the wall clock, so the reader thread runs: its reads once flushed the output under
    // the main thread's writes (answers twice, merged lines), and at quit it was left running on
    // a freed queue while input kept coming.
    std::string script;
    const int asked = 2000;
    for (int i = 0; i < asked; ++i) script += "get ConfigP accountId\n";
    script += "quit\n";
    // These come after quit and must stay unanswered; the final count would exceed asked if one of
    // them were served.
    for (int i = 0; i < 100000; ++i) script += "get ConfigP accountId\n";
    auto r = test::runRide(script, "--headless --seed 7");
    EXPECT_EQ(r.exitCode, 0);
    // The pattern has to match the whole line, so two answers merged into one line, or a line cut
    // short before its value, fail here.
    const std::regex answer(R"(\d+\.\d{3} get ConfigP accountId \S*)");
    int answers = 0;
    for (auto& l : r.lines) {
        if (l.find(" get ") == std::string::npos) continue;
        ++answers;
        EXPECT_TRUE(std::regex_match(l, answer)) << l;
    }
    EXPECT_EQ(answers, asked);
}

TEST(StdioHost, AGetOfWhatIsNotThereAnswersAtOnceWithAnErrorAndTheNextGetStillGetsItsOwnAnswer) {
    // The session helper once waited its whole bound for these: the error named only what was
    // missing, and the helper looked for the question in it.
    test::RideSession ride("--virtual-time --seed 7 --data-dir " + test::scratchDir("get-missing").string());
    // A question is split at its first space, which is why "No Such Object" is reported as 'No'.
    const std::pair<const char*, const char*> missing[] = {
        {"FreeMotionInit speed", "no record, controller or object named 'FreeMotionInit'"},   // not in this scene
        {"RaceConfig noSuchField", "record 'RaceConfig' has no field 'noSuchField'"},
        {"Loading noSuchField", "'Loading' has no field 'noSuchField'"},
        {"loadingSlider noSuchField", "object 'loadingSlider' has no field 'noSuchField'"},
        {"No Such Object", "no record, controller or object named 'No'"},
    };
    for (auto [asked, says] : missing) {
        const std::string got = ride.get(asked);
        EXPECT_NE(got.find(" error "), std::string::npos) << asked << ": " << got;
        EXPECT_NE(got.find(says), std::string::npos) << asked << ": " << got;
    }
    // A last valid question shows that no earlier error is still queued and taken for its answer.
    EXPECT_EQ(ride.get("ConfigP accountId"), "5666");
    EXPECT_EQ(ride.finish(), 0);
}

namespace {

// The largest resident set the process has had, in KiB, from /proc.
long peakKiB(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(f, l);)
        if (l.rfind("VmHWM:", 0) == 0) return std::stol(l.substr(6));
    return -1;
}

} // namespace

TEST(StdioHost, LongLinesPilingUpWhileACommandRunsAreHeldBackByTheirBytesNotOnlyTheirCount) {
    // 1,200 lines of 1 MB behind a long advance once sat in memory whole (over a gigabyte):
    // the reader stopped at a count of lines, never at their size.
    int toChild[2];
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    const std::string data = test::scratchDir("stdio-flood").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(toChild[0], 0);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(RIDE_BINARY, RIDE_BINARY, "--host", "stdio", "--headless", "--seed", "7", "--data-dir", data.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(toChild[0]);
    const int in = toChild[1];
    ::fcntl(in, F_SETFL, O_NONBLOCK);
    // On the wall clock: the host runs this for ten minutes, and every line after it waits.
    std::string pending = "advance 600\n";
    const std::string line = "#" + std::string(999'999, 'x') + "\n";
    const std::size_t lines = 1200;
    std::size_t sent = 0;
    // Writes as long as the host takes bytes; two seconds without taking any means it holds back.
    while (sent < lines || !pending.empty()) {
        if (pending.empty()) pending = line, ++sent;
        pollfd p{in, POLLOUT, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = ::write(in, pending.data(), pending.size());
        if (n < 0 && errno != EAGAIN) break;
        if (n > 0) pending.erase(0, static_cast<std::size_t>(n));
    }
    const long peak = peakKiB(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(in);
    EXPECT_LT(sent, lines);   // held back, not read whole
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 400 * 1024) << "peak resident KiB";
}
