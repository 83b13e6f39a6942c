/*
 * Runs a whole module, logs through its world and checks both outLog.txt and the on-screen list of
 * errors. Messages wait in Logout::mWriteTxt until a frame writes them, so a test steps frames
 * before it reads the file. The lists and the dropped counter are static members of Logout, and
 * the tests count on a new ModuleRun starting with them empty.
 */
#include "diag/logout.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using diag::Logout;

namespace {
std::string readAll(const std::filesystem::path& p) {
    // Binary mode keeps the byte order mark and line breaks as they are on disk; a file that
    // cannot be opened reads as an empty string.
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}
}

TEST(LogFile, EveryMessageGoesToTheFileErrorsAlsoToTheScreen) {
    test::ModuleRun m;
    auto file = std::filesystem::path(m.rt.settings().dataDir) / "outLog.txt";
    m.world().log().log("上传成功");
    m.world().log().error("socket down", "room link");
    m.frames(1);
    EXPECT_EQ(readAll(file), "\xEF\xBB\xBF上传成功\nsocket down\n");
    ASSERT_EQ(Logout::mLines.size(), 2u);
    EXPECT_EQ(Logout::mLines[0], "socket down");
    EXPECT_EQ(Logout::mLines[1], "room link");
    for (int i = 0; i < 30; ++i) m.world().log().error("e" + std::to_string(i), "trace");
    // Two entries per error make 2 + 30 * 2 = 62 in all, but the list is held to 21 with the
    // newest at the back.
    EXPECT_EQ(Logout::mLines.size(), 21u);
    EXPECT_EQ(Logout::mLines.back(), "trace");
    Logout::Log({"a", "b", "c"});
    EXPECT_EQ(Logout::mLines.back(), "a, b, c");

    // A new scene starts a new log component, which starts a new file; the file before is kept
    // one generation, so the last ride's upload result survives the return to the host.
    m.frames(1);
    const auto previous = file.parent_path() / "outLog.1.txt";
    const std::string first = readAll(file);
    m.call("AppToOrvo", "isReadyBack");
    m.world().log().log("fresh");
    m.frames(1);
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the f of fresh is one.
    EXPECT_EQ(readAll(file), "\xEF\xBB\xBF" "fresh\n");
    EXPECT_EQ(readAll(previous), first);
    m.call("AppToOrvo", "isReadyBack");
    m.frames(1);
    EXPECT_EQ(readAll(previous), "\xEF\xBB\xBF" "fresh\n") << "one generation only: the oldest goes";
}

TEST(LogFile, AnUnwritableFileIsSaidOnceAndThePendingListKeepsTheRealMessages) {
    test::ModuleRun m;
    auto dir = std::filesystem::path(m.rt.settings().dataDir);
    auto file = dir / "outLog.txt";
    std::vector<std::string> said;
    m.world().log().addReceiver([&](std::string_view t, engine::LogLevel, std::string_view) { said.emplace_back(t); });
    std::filesystem::create_directories(file);   // a folder where the file should be: every write fails
    m.world().log().log("first");
    // More failing frames than the list has room for: a notice queued again at each failed write
    // would crowd out the two real messages.
    m.frames(Logout::kMaxPending + 50);
    m.world().log().log("second");
    m.frames(10);
    EXPECT_EQ(Logout::mWriteTxt, (std::deque<std::string>{"first", "second"}));
    EXPECT_EQ(Logout::droppedMessages, 0u);
    const std::string failed = "cannot write the log file " + file.string();
    EXPECT_EQ(std::count(said.begin(), said.end(), failed), 1);
    EXPECT_EQ(std::count(Logout::mLines.begin(), Logout::mLines.end(), failed), 1);

    std::filesystem::remove(file);
    // The recovery notice is a logged message too and lands after the two held ones, so a second
    // frame is allowed for it.
    m.frames(2);
    EXPECT_TRUE(Logout::mWriteTxt.empty());
    const std::string again = "the log file " + file.string() + " can be written again";
    EXPECT_EQ(std::count(said.begin(), said.end(), again), 1);
    EXPECT_EQ(readAll(file), "\xEF\xBB\xBF" "first\nsecond\n" + again + "\n");
}

TEST(LogFile, ThePendingListStaysBoundedWhileTheFileFails) {
    test::ModuleRun m;
    auto file = std::filesystem::path(m.rt.settings().dataDir) / "outLog.txt";
    std::filesystem::create_directories(file);
    // All of these arrive before a write is tried, 50 over the limit; the newest must survive, so
    // the 50 dropped are earlier ones.
    for (std::size_t i = 0; i < Logout::kMaxPending + 50; ++i) m.world().log().log("m" + std::to_string(i));
    m.frames(1);
    EXPECT_EQ(Logout::mWriteTxt.size(), Logout::kMaxPending);
    EXPECT_EQ(Logout::droppedMessages, 50u);
    EXPECT_EQ(Logout::mWriteTxt.back(), "m" + std::to_string(Logout::kMaxPending + 49));
}

// A flood of messages fills the file up to its cap, says once that the rest is left out, and the
// next run's file starts afresh.
TEST(LogFile, OneRunsFileStopsAtItsCapWithOneLineSayingSo) {
    test::ModuleRun m;
    auto file = std::filesystem::path(m.rt.settings().dataDir) / "outLog.txt";
    const std::string line(999, 'x');   // 1000 bytes with its line break
    const std::size_t lines = 2 * Logout::kMaxFileBytes / 1000;
    for (std::size_t i = 0; i < lines; ++i) {
        m.world().log().log(line);
        if (i % 500 == 0) m.frames(1);
    }
    m.frames(2);
    const std::string text = readAll(file);
    // The 200 spare bytes leave room for the closing notice, the 1000 below the cap for a whole
    // line that no longer fits.
    EXPECT_LE(text.size(), Logout::kMaxFileBytes + 200);
    EXPECT_GE(text.size(), Logout::kMaxFileBytes - 1000);
    const std::string said = "bytes; the rest of this run's messages are left out of it\n";
    ASSERT_GE(text.size(), said.size());
    EXPECT_EQ(text.substr(text.size() - said.size()), said);
    EXPECT_EQ(text.find("the log file reached"), text.rfind("the log file reached"));
    EXPECT_TRUE(Logout::mWriteTxt.empty());
    m.world().log().log("later");
    m.frames(1);
    EXPECT_EQ(readAll(file), text);

    m.call("AppToOrvo", "isReadyBack");
    m.world().log().log("fresh");
    m.frames(1);
    EXPECT_EQ(readAll(file), "\xEF\xBB\xBF" "fresh\n");
}
