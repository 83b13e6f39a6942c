/*
 * Drives MusicManager's resistance buttons and its sliding music panel inside a running module.
 * The tests feed in readings or call scene objects by name, let frames pass, then compare the
 * manager's fields with the messages collected in `m.sent`. The label and the messages are checked
 * apart, because a tap sends a new level without changing the label, while a long hold changes the
 * label and sends once on release.
 */
#include "audio/button_pressed.hpp"
#include "audio/music_manager.hpp"
#include "engine/ui/widgets.hpp"
#include "session/telemetry.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

using audio::MusicManager;

namespace {
// The module is a member, so each test starts with a fresh one, built before the test body first
// uses `MusicManager::Instance`.
struct Panel : ::testing::Test {
    test::ModuleRun m;
    MusicManager& mm() { return *MusicManager::Instance; }
    // The first argument "14" opens the panel with its buttons; "3" opens it without them and "0"
    // leaves it closed, as the readings test below shows.
    void show(const std::string& level) { mm().applyResistanceReading("14", level); }
    std::string label() { return mm().dragValue->text; }
    // A hold of 0.1 s ends before the first repeat and so counts as a tap; 1 s is long enough for
    // repeats.
    void hold(const char* button, double seconds) {
        m.call(button, "pointerDown");
        m.seconds(seconds);
        m.call(button, "pointerUp");
    }
};
}

TEST_F(Panel, TapsSendOneStepBeyondTheShownLevelWithinZeroToHundred) {
    struct Case { const char* level; const char* button; const char* sent; };
    for (const Case& c : {Case{"10", "plus", "changeDrag@11"}, Case{"10", "minus", "changeDrag@9"},
                          Case{"100", "plus", "changeDrag@100"}, Case{"0", "minus", "changeDrag@0"}}) {
        // The four cases share one module, and the comparison expects exactly one message.
        m.sent.clear();
        show(c.level);
        hold(c.button, 0.1);
        EXPECT_EQ(m.sent, std::vector<std::string>{c.sent}) << c.level << c.button;
        EXPECT_EQ(label(), c.level);   // the label waits for the machine's next reading
    }
}

TEST_F(Panel, HoldingStepsByThreeAndTheReleaseSendsOneMore) {
    show("10");
    m.call("plus", "pointerDown");
    m.frames(13);   // the first frame more than 0.2 s after the press
    EXPECT_EQ(label(), "13");
    EXPECT_EQ(m.get("MusicManager", "isDragCtrl"), "true");
    // The repeat goes on at the same interval: 10, 13, then 16.
    m.frames(13);
    EXPECT_EQ(label(), "16");
    // One frame is too short for a third repeat, so the release sends 16 + 1 = 17. The repeats
    // themselves sent nothing.
    m.frames(1);
    m.call("plus", "pointerUp");
    EXPECT_EQ(m.sent, std::vector<std::string>{"changeDrag@17"});
    EXPECT_EQ(m.get("MusicManager", "isDragCtrl"), "false");

    m.sent.clear();
    // A step of three from 99 would pass 100, so the label stays put; the single step of the
    // release still fits and sends 100.
    show("99");
    hold("plus", 1);
    EXPECT_EQ(label(), "99");
    EXPECT_EQ(m.sent, std::vector<std::string>{"changeDrag@100"});
}

TEST_F(Panel, ReadingsShowThePanelAndCannotOverwriteAHeldLevel) {
    EXPECT_FALSE(mm().dragPanel->activeSelf());
    mm().applyResistanceReading("0", "5");
    EXPECT_FALSE(mm().dragPanel->activeSelf());
    mm().applyResistanceReading("3", "5");
    EXPECT_TRUE(mm().dragPanel->activeSelf());
    EXPECT_FALSE(mm().dragCtrlPanel->activeSelf());
    EXPECT_EQ(label(), "5");
    show("20");
    EXPECT_TRUE(mm().dragCtrlPanel->activeSelf());

    m.call("minus", "pointerDown");
    // Long enough for one repeat: 20 - 3 = 17.
    m.frames(14);
    EXPECT_EQ(label(), "17");
    show("40");                        // the machine reports while the user holds
    EXPECT_EQ(label(), "17");
    m.call("minus", "pointerUp");
    // Once the button is released, readings reach the label again.
    show("16");
    EXPECT_EQ(label(), "16");
    // Leaving the button stops the repeat; the release still sends.
    m.sent.clear();
    m.call("minus", "pointerDown");
    // Two frames are too few for a repeat, so the label still shows 16 when the pointer leaves,
    // and the release sends 16 - 1 = 15.
    m.frames(2);
    m.call("minus", "pointerExit");
    m.frames(30);
    EXPECT_EQ(label(), "16");
    m.call("minus", "pointerUp");
    EXPECT_EQ(m.sent, std::vector<std::string>{"changeDrag@15"});
}

TEST_F(Panel, ANonNumericLevelStopsTheWorkAndTheReleaseSendsTheLastLevel) {
    show("30");
    m.call("plus", "pointerDown");
    m.frames(2);
    // The label can no longer be read as a number. The release falls back on the last level that
    // could, 30, and sends 31.
    mm().dragValue->text = "--";
    m.frames(20);
    m.call("plus", "pointerUp");
    EXPECT_EQ(m.sent, std::vector<std::string>{"changeDrag@31"});
}

TEST_F(Panel, ReturningToTheHostHidesThePanel) {
    show("10");
    m.call("AppToOrvo", "tellAppBack");
    EXPECT_FALSE(mm().dragPanel->activeSelf());
    EXPECT_FALSE(mm().dragCtrlPanel->activeSelf());
}

TEST(MusicPanel, ToggleTurnsTheArrowSlidesThePanelAndMutesForASecond) {
    test::ModuleRun m;
    auto& mm = *MusicManager::Instance;
    ASSERT_NE(mm.Arrow, nullptr);
    m.call("MusicManager", "onArrowClick");
    EXPECT_EQ(mm.isUpNow, true);
    // These fields hold the goal of the movement and change at once; the real position and
    // rotation are compared after the slide has had its time.
    EXPECT_FLOAT_EQ(mm.rotationZ, 90);
    EXPECT_FLOAT_EQ(mm.transformY, 220);
    EXPECT_FALSE(mm.audioListener->enabled);
    m.seconds(1.05);
    EXPECT_TRUE(mm.audioListener->enabled);
    EXPECT_NEAR(mm.musicPanel->localPosition().y, 220, 1e-3);
    EXPECT_NEAR(engine::toEuler(mm.Arrow->localRotation()).z, 90, 1e-2);
    m.call("MusicManager", "hideMusicPanel");
    m.seconds(1.05);
    EXPECT_FALSE(mm.isUpNow);
    EXPECT_NEAR(mm.musicPanel->localPosition().y, -220, 1e-3);
    // A second hide must not turn the arrow again, so its goal stays at -90.
    m.call("MusicManager", "hideMusicPanel");   // already hidden: nothing
    EXPECT_FLOAT_EQ(mm.rotationZ, -90);
}

TEST(MusicPanel, BackgroundMusicStartsOnceThenOnlyResumesWhatWasPaused) {
    test::ModuleRun m;
    auto& mm = *MusicManager::Instance;
    m.call("MusicManager", "stopPlayMusic");   // before any ride: nothing
    EXPECT_FALSE(mm.player->isPlaying());
    m.call("MusicManager", "playBgMusic");
    EXPECT_TRUE(mm.player->isPlaying());
    EXPECT_FALSE(mm.isFirst);
    // Kept to prove that the second `playBgMusic` resumes the interrupted track and does not
    // choose another.
    int track = mm.player->currentTrack();
    m.call("MusicManager", "stopPlayMusic");
    EXPECT_TRUE(mm.player->isInterrupted());
    m.call("MusicManager", "playBgMusic");
    EXPECT_TRUE(mm.player->isPlaying());
    EXPECT_EQ(mm.player->currentTrack(), track);
    m.call("MusicManager", "setArrowActive", "true");
    EXPECT_TRUE(mm.nextBtn->activeSelf() && mm.preBtn->activeSelf());
    // The flag arrives as text, and the capitalised form has to work as well.
    m.call("MusicManager", "setArrowActive", "False");
    EXPECT_FALSE(mm.nextBtn->activeSelf());
    EXPECT_FALSE(engine::synthesize(engine::builtInTracks()[0], 8000).empty());
}
