/*
 * Covers the telemetry line from text to screen: first which comma-separated lines the parser
 * accepts, then how the accepted values change labels, panels and shared settings. The second test
 * applies three lines in turn to the same screen, so its later checks depend on what the earlier
 * lines left behind.
 */
#include "audio/music_manager.hpp"
#include "engine/ui/widgets.hpp"
#include "session/process_records.hpp"
#include "session/telemetry.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

using session::parseTelemetry;

TEST(Telemetry, ParsesTenFieldsAndRejectsMalformedLinesWhole) {
    auto t = parseTelemetry("20.5,5,0.30,60,120,1,7,3725,14,10,extra,fields");
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->speed, 20.5f);
    EXPECT_EQ(t->speedText, "20.5");
    // Fields are kept as the host wrote them, so the trailing zero survives; speed is held both as
    // a number and as text.
    EXPECT_EQ(t->distance, "0.30");
    EXPECT_EQ(t->seconds, "3725");
    EXPECT_EQ(t->dragValue, "10");
    EXPECT_TRUE(parseTelemetry("-3,a,b,c,d,e,f,0,g,h"));   // only speed and seconds are checked
    EXPECT_TRUE(parseTelemetry("3e12,5,0.3,60,120,0,0,2147483647,0,0"));  // huge but finite and in range
    // The first line has nine fields, one too few. 1e39 is beyond a float's range, and 4294967356
    // is 2^32 + 60, which would pass for 60 seconds if it wrapped to 32 bits.
    for (const char* bad : {"20,5,0.3,60,120,0,0,0,0", "fast,5,0.3,60,120,0,0,0,0,0", "20,5,0.3,60,120,0,0,1.5,0,0",
                            "20,5,0.3,60,120,0,0,,0,0", ",5,0.3,60,120,0,0,0,0,0", " 20,5,0.3,60,120,0,0,0,0,0", "",
                            // not finite numbers, though from_chars reads them
                            "nan,5,0.3,60,120,0,0,0,0,0", "NaN,5,0.3,60,120,0,0,0,0,0", "inf,5,0.3,60,120,0,0,0,0,0",
                            "Infinity,5,0.3,60,120,0,0,0,0,0", "-inf,5,0.3,60,120,0,0,0,0,0", "1e39,5,0.3,60,120,0,0,0,0,0",
                            "+-5,5,0.3,60,120,0,0,0,0,0",
                            // seconds beyond the 32-bit field
                            "20,5,0.3,60,120,0,0,4294967356,0,0", "20,5,0.3,60,120,0,0,2147483648,0,0"})
        EXPECT_FALSE(parseTelemetry(bad)) << bad;
}

TEST(Telemetry, CommonRulesWriteLabelsUnitsHeartRateStrokesAndResistance) {
    test::ModuleRun m;
    auto& w = m.world();
    auto& root = w.create("screen");
    auto mk = [&](const char* n) { return &w.create(n, &root).add<engine::Label>(); };
    engine::Label *cal = mk("cal"), *dist = mk("dist"), *cad = mk("cad"), *hr = mk("hr"), *kmh = mk("kmh"), *km = mk("km"), *counts = mk("counts");
    auto& hrPanel = w.create("hrPanel", &root);
    auto& countsPanel = w.create("countsPanel", &root);
    // Hidden beforehand, so that finding it active later proves the rules switched it on.
    countsPanel.setActive(false);
    std::string turns;
    session::TelemetryScreen s{cal, dist, cad, &hrPanel, hr, {kmh}, {km}, &turns, &countsPanel, counts, false};

    // A heart rate of 0, the fifth field, hides its panel; the sixth field, 0, selects kilometres,
    // and the seventh, 12, goes to the strokes text.
    session::applyCommonRules(*parseTelemetry("20,5,0.3,60,0,0,12,0,0,7"), s);
    EXPECT_EQ(cal->text, "5");
    EXPECT_EQ(dist->text, "0.3");
    EXPECT_EQ(cad->text, "60");
    EXPECT_FALSE(hrPanel.activeSelf());
    EXPECT_EQ(kmh->text, "Km/h");
    EXPECT_EQ(km->text, "Km");
    EXPECT_EQ(session::ConfigP::watchType, "0");
    EXPECT_EQ(turns, "12");
    EXPECT_FALSE(countsPanel.activeSelf());   // a bike ride keeps strokes for the upload only
    EXPECT_FALSE(audio::MusicManager::Instance->dragPanel->activeSelf());

    s.showStrokes = true;
    session::applyCommonRules(*parseTelemetry("20,5,0.3,60,131,1,13,0,9,7"), s);
    EXPECT_TRUE(hrPanel.activeSelf());
    EXPECT_EQ(hr->text, "131");
    EXPECT_EQ(kmh->text, "Mph");
    EXPECT_EQ(km->text, "Miles");
    EXPECT_TRUE(countsPanel.activeSelf());
    EXPECT_EQ(counts->text, "13");
    // The tenth field is 7 in both lines, so the panel's change from hidden to shown does not come
    // from that value.
    EXPECT_TRUE(audio::MusicManager::Instance->dragPanel->activeSelf());
    EXPECT_FALSE(audio::MusicManager::Instance->dragCtrlPanel->activeSelf());

    // The unit field is compared whole: "20" is neither "0" nor "1", so the setting and the labels
    // keep the miles chosen by the line before.
    session::applyCommonRules(*parseTelemetry("20,5,0.3,60,131,20,13,0,9,7"), s);   // neither unit flag
    EXPECT_EQ(session::ConfigP::watchType, "1");
    EXPECT_EQ(km->text, "Miles");
}
