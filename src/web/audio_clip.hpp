#pragma once
// Sound clips fetched from the network. Only uncompressed WAV with 16-bit samples is read; the
// bytes are not trusted, so every chunk length is checked against what actually arrived.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

enum class AudioType { Wav };

struct AudioClip {
    int channels = 0;
    int sampleRate = 0;
    std::vector<std::int16_t> samples; // interleaved, channels * frames
    std::size_t frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
};

// RIFF/WAVE, format 1 (PCM), 16 bits, 1 to 8 channels. nullopt with a reason otherwise.
std::optional<AudioClip> decodeWav(std::string_view bytes, std::string& error);

std::optional<AudioClip> decodeAudio(std::string_view bytes, AudioType type, std::string& error);

} // namespace web
