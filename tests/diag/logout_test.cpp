#include "diag/logout.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <fstream>

using diag::Logout;

namespace {
std::string readAll(const std::filesystem::path& p) {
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
    EXPECT_EQ(Logout::mLines.size(), 21u);
    EXPECT_EQ(Logout::mLines.back(), "trace");
    Logout::Log({"a", "b", "c"});
    EXPECT_EQ(Logout::mLines.back(), "a, b, c");

    // A new scene starts a new log component, which starts a new file.
    m.frames(1);
    m.call("AppToOrvo", "isReadyBack");
    m.world().log().log("fresh");
    m.frames(1);
    EXPECT_EQ(readAll(file), "\xEF\xBB\xBF" "fresh\n");
}

TEST(LogFile, AnUnwritableFileKeepsTheNewestMessagesUpToACap) {
    test::ModuleRun m;
    auto dir = std::filesystem::path(m.rt.settings().dataDir);
    auto file = dir / "outLog.txt";
    std::filesystem::create_directories(file);   // a folder where the file should be: every write fails
    m.world().log().log("first");
    m.frames(Logout::kMaxPending + 50);
    EXPECT_EQ(Logout::mWriteTxt.size(), Logout::kMaxPending);
    EXPECT_GT(Logout::droppedMessages, 0u);
    EXPECT_EQ(Logout::mWriteTxt.back(), "cannot write the log file " + file.string());
    std::filesystem::remove(file);
    m.frames(1);
    EXPECT_TRUE(Logout::mWriteTxt.empty());
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}
