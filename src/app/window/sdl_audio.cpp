#include "app/window/sdl_audio.hpp"

#include "engine/util/library_on_demand.hpp"

#include <SDL.h>

namespace app {

namespace {
// ALSA prints each step of a failed device search on standard error before SDL can say "no audio
// device" once. Its error handler is the library's own setting, so it is set in the copy SDL is
// about to load (dlopen hands back the same one); without ALSA there is nothing to quiet.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    static engine::LibraryOnDemand alsa("libasound.so.2");
    int (*setHandler)(AlsaErrorHandler) = nullptr;
    alsa.find("snd_lib_error_set_handler", setHandler);
    if (setHandler) setHandler(ignoreAlsaError);
}
} // namespace

SdlAudioOutput::~SdlAudioOutput() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::open(std::string& error) {
    quietAlsa();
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
