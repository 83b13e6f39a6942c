/*
 * Synthesises a whole track into memory as mono 16-bit samples and queues all of it on the SDL
 * device, then again whenever the queue runs low. Looping therefore depends on pump() being called
 * regularly. Without a device the calls still track the playing and muted state but make no sound.
 */
#include "app/window/sdl_audio.hpp"

#include <SDL.h>

namespace app {

SdlAudioOutput::~SdlAudioOutput() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) { error = std::string("no audio (") + SDL_GetError() + ")"; return false; }
    subsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = rate_;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 2048;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) { error = std::string("no audio device (") + SDL_GetError() + ")"; return false; }
    rate_ = have.freq;
    return true;
}

void SdlAudioOutput::applyPause() { if (device_) SDL_PauseAudioDevice(device_, playing_ && !muted_ ? 0 : 1); }

void SdlAudioOutput::play(const engine::MusicTrack& track) {
    samples_ = engine::synthesize(track, rate_);
    // Drops what is left of the previous track, which would otherwise play out first.
    if (device_) SDL_ClearQueuedAudio(device_);
    playing_ = true;
    pump();
    applyPause();
}

void SdlAudioOutput::pause() { playing_ = false; applyPause(); }
void SdlAudioOutput::resume() { playing_ = !samples_.empty(); applyPause(); }
void SdlAudioOutput::setMuted(bool m) { muted_ = m; applyPause(); }

void SdlAudioOutput::pump() {
    if (!device_ || !playing_ || samples_.empty()) return;
    // Half a second of sound left: queue the track again.
    if (SDL_GetQueuedAudioSize(device_) < std::uint32_t(rate_) * sizeof(std::int16_t) / 2)
        SDL_QueueAudio(device_, samples_.data(), std::uint32_t(samples_.size() * sizeof(std::int16_t)));
}

} // namespace app
