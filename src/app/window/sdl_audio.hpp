#pragma once
// The music player's sound through an SDL audio device: a track is synthesised once when it
// starts and queued again whenever the queue runs low, so it loops until paused.
#include "engine/audio/music_player.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace app {

class SdlAudioOutput : public engine::AudioOutput {
public:
    ~SdlAudioOutput() override;
    bool open(std::string& error);
    void play(const engine::MusicTrack& track) override;
    void pause() override;
    void resume() override;
    void setMuted(bool muted) override;
    void pump();   // once a frame: keeps the queue filled

private:
    void applyPause();
    std::uint32_t device_ = 0;
    bool subsystem_ = false;
    int rate_ = 44100;
    std::vector<std::int16_t> samples_;
    bool playing_ = false, muted_ = false;
};

} // namespace app
