#include "engine/core/log.hpp"

#include <gtest/gtest.h>

TEST(Log, ALineTooLongIsCutAtACharacterAndNamesItsFullSize) {
    engine::Log log;
    std::vector<std::string> got;
    log.addReceiver([&](std::string_view t, engine::LogLevel, std::string_view) { got.emplace_back(t); });
    log.log("short");
    // 4095 bytes of ASCII, then three-byte characters: the cut must not split one.
    std::string huge = std::string(4095, 'a');
    for (int i = 0; i < 100000; ++i) huge += "骑";
    log.error(huge);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "short");
    EXPECT_EQ(got[1], std::string(4095, 'a') + "... (" + std::to_string(huge.size()) + " bytes in all)");
}
