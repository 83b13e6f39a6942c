// The app sent to the background mid-race and brought back: the ride goes on in module time,
// the music stops and comes back where it was, a finger that was down lets go, and pausing or
// resuming twice changes nothing.
#include "audio/button_pressed.hpp"
#include "audio/music_manager.hpp"
#include "engine/audio/music_player.hpp"
#include "view/embedded_race.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The app's sound device, as the module's music players drive it.
struct RecordingAudio : engine::AudioOutput {
    std::vector<std::string> calls;
    void play(const engine::MusicTrack& t) override { calls.push_back("play " + t.title); }
    void pause() override { calls.push_back("pause"); }
    void resume() override { calls.push_back("resume"); }
    void setMuted(bool m) override { calls.push_back(m ? "mute" : "unmute"); }
};

int count(const std::vector<std::string>& v, const std::string& s) { return int(std::count(v.begin(), v.end(), s)); }

} // namespace

TEST(ViewPause, TheRideGoesOnTheMusicStopsAndComesBackAndAHeldButtonLetsGo) {
    test::EmbeddedRace race;
    auto device = std::make_shared<RecordingAudio>();
    race.world().service<engine::AudioRoute>().device = device;
    race.open();
    ride_module* v = race.view;
    audio::MusicManager& music = *audio::MusicManager::Instance;
    ASSERT_NE(music.player, nullptr);
    ASSERT_TRUE(music.player->isPlaying()) << "the race plays no music";
    const int track = music.player->currentTrack();

    // A finger holds the resistance "+" button: the shown level climbs.
    auto* plus = race.world().findByName("plus")->get<audio::ButtonPressed>();
    ASSERT_NE(plus, nullptr);
    const auto plusAt = race.pixelOf("plus");
    ASSERT_EQ(race.pointer(RIDE_POINTER_DOWN, plusAt), RIDE_OK) << ride_last_error(v);
    ride_step(v, 0.5);
    ASSERT_TRUE(plus->isDown);
    ASSERT_NE(music.dragValue->text, "20");
    race.run->sent.clear();

    ASSERT_EQ(ride_pause(v), RIDE_OK) << ride_last_error(v);
    // Let go: the release sends the working level (one past the shown one, as a finger's
    // release does), and the shown level holds from then on.
    EXPECT_FALSE(plus->isDown);
    EXPECT_FALSE(music.isDragCtrl);
    const int level = std::stoi(music.dragValue->text);
    EXPECT_EQ(race.run->sent, std::vector<std::string>{"changeDrag@" + std::to_string(level + 1)});
    EXPECT_FALSE(music.player->isPlaying());
    EXPECT_EQ(device->calls.back(), "pause");

    // Module time and the race go on while paused: the clock runs and readings still count.
    const double t0 = ride_time(v);
    const std::string clock = race.run->get("MainCanvas", "clock");
    ride_step(v, 10);
    EXPECT_NEAR(ride_time(v) - t0, 10, 1e-6);
    EXPECT_NE(race.run->get("MainCanvas", "clock"), clock);
    EXPECT_EQ(music.dragValue->text, std::to_string(level)) << "the let-go button kept stepping";
    // The machine took the level the release sent.
    const std::string reading = "20,9,0.9,70,120,0,0,0,14," + std::to_string(level + 1);
    EXPECT_EQ(ride_call(v, "AppToOrvo", "obtainBleData", reading.c_str()), 0);
    EXPECT_EQ(race.run->get("MainCanvas", "distance"), "0.9");

    // A second pause changes nothing; the finger's late lift clicks nothing.
    const std::vector<std::string> calls = device->calls;
    EXPECT_EQ(ride_pause(v), RIDE_OK);
    EXPECT_EQ(device->calls, calls);
    race.run->sent.clear();
    EXPECT_EQ(race.pointer(RIDE_POINTER_UP, plusAt), RIDE_OK);
    EXPECT_EQ(race.run->sent, std::vector<std::string>{});

    // Back: the same track resumes, once however often the host says so.
    ASSERT_EQ(ride_resume(v), RIDE_OK) << ride_last_error(v);
    EXPECT_EQ(ride_resume(v), RIDE_OK);
    EXPECT_TRUE(music.player->isPlaying());
    EXPECT_EQ(music.player->currentTrack(), track);
    EXPECT_EQ(count(device->calls, "resume"), 1);
    EXPECT_EQ(device->calls.back(), "resume");
    EXPECT_EQ(count(device->calls, "play " + engine::builtInTracks()[std::size_t(track)].title), 1) << "the track started over";
    // And a new tap on the button works.
    race.tap("plus");
    EXPECT_EQ(race.run->sent, std::vector<std::string>{"changeDrag@" + std::to_string(level + 2)});
    EXPECT_NE(race.draw().rgba, std::vector<std::uint8_t>()) << "no frame after the resume";
}

TEST(ViewPause, MusicTheModuleHadStoppedStaysStoppedAfterTheResume) {
    test::EmbeddedRace race;
    auto device = std::make_shared<RecordingAudio>();
    race.world().service<engine::AudioRoute>().device = device;
    race.open();
    audio::MusicManager& music = *audio::MusicManager::Instance;
    ASSERT_TRUE(music.player->isPlaying());
    music.stopPlayMusic();   // as going back to the host does
    ASSERT_FALSE(music.player->isPlaying());
    const std::vector<std::string> calls = device->calls;
    ASSERT_EQ(ride_pause(race.view), RIDE_OK);
    ASSERT_EQ(ride_resume(race.view), RIDE_OK);
    EXPECT_FALSE(music.player->isPlaying());
    EXPECT_EQ(device->calls, calls);
}
