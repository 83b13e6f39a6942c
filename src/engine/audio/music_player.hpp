#pragma once
// The music player kit: a few tracks the module makes itself, started at random, paused and
// resumed. Sound goes to the world's AudioRoute; it is silent until the app plugs a device in,
// so a headless run plays nothing.
#include "engine/util/rng.hpp"
#include "engine/world/behaviour.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class World;

struct MusicTrack {
    std::string title;
    std::vector<int> notes;   // semitones from A4; one note per beat
    int bpm = 100;
};

const std::vector<MusicTrack>& builtInTracks();
// 16-bit mono samples of one pass through the track.
std::vector<std::int16_t> synthesize(const MusicTrack& t, int sampleRate);

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void play(const MusicTrack& track) = 0;   // from the start
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void setMuted(bool muted) = 0;
};

class SilentAudioOutput : public AudioOutput {
public:
    void play(const MusicTrack&) override {}
    void pause() override {}
    void resume() override {}
    void setMuted(bool) override {}
};

// Where every music player of a world sends its sound: the app sets `device` while it has one.
struct AudioRoute {
    explicit AudioRoute(World&) {}
    std::shared_ptr<AudioOutput> device;
};

// Lives on the music player's object. Interrupted means paused by the user or the module.
class MusicPlayer : public Cloneable<MusicPlayer> {
public:
    std::string_view typeName() const override { return "MusicPlayer"; }
    bool wantsUpdate() const override { return false; }
    void startRandomTrack(Rng& rng);
    void pause();
    void play();
    bool isPlaying() const { return playing_; }
    bool isInterrupted() const { return interrupted_; }
    int currentTrack() const { return current_; }
    void next(int step);   // next (+1) or previous (-1) track
    AudioOutput& output();   // the world's device, or silence

private:
    SilentAudioOutput silent_;
    bool playing_ = false;
    bool interrupted_ = false;
    int current_ = -1;
};

// The module's sound is heard only while the listener is on.
class AudioListener : public Cloneable<AudioListener> {
public:
    std::string_view typeName() const override { return "AudioListener"; }
    bool wantsUpdate() const override { return false; }
};

} // namespace engine
