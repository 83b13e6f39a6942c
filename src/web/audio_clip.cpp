/*
 * Turns the bytes of a WAV file into a clip of 16-bit samples, or gives nullopt and a reason.
 * decodeWav walks the chunks once, collecting the format and the first data chunk in whichever
 * order they come, and converts samples only after both are found. Values are assembled byte by
 * byte, so the result does not depend on the machine's byte order.
 */
#include "web/audio_clip.hpp"

namespace web {

namespace {

// The caller must make sure four bytes are there. The unsigned char step keeps a byte of 0x80 or
// more from being sign-extended over the higher ones.
std::uint32_t le32(std::string_view s, std::size_t at) {
    auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(s[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
std::uint16_t le16(std::string_view s, std::size_t at) {
    return std::uint16_t(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

} // namespace

std::optional<AudioClip> decodeWav(std::string_view bytes, std::string& error) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        error = "not a WAV file";
        return std::nullopt;
    }
    std::optional<AudioClip> clip;
    std::string_view data;
    bool haveData = false;
    // Chunks are word aligned; the RIFF size field is not trusted, the bytes that came are.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::string_view id = bytes.substr(at, 4);
        std::uint64_t size = le32(bytes, at + 4);
        at += 8;
        // The position is within the file here, so the subtraction cannot wrap.
        if (size > bytes.size() - at) {
            error = "WAV chunk '" + std::string(id) + "' runs past the end of the file";
            return std::nullopt;
        }
        std::string_view body = bytes.substr(at, std::size_t(size));
        if (id == "fmt ") {
            if (body.size() < 16) {
                error = "WAV format chunk too short";
                return std::nullopt;
            }
            const unsigned format = le16(body, 0), channels = le16(body, 2), bits = le16(body, 14);
            const std::uint32_t rate = le32(body, 4);
            const unsigned blockAlign = le16(body, 12);
            if (format != 1 || bits != 16) {
                error = "WAV format " + std::to_string(format) + " with " + std::to_string(bits) +
                        "-bit samples is not supported (PCM 16-bit only)";
                return std::nullopt;
            }
            // Two channels of two bytes each make a blockAlign of 4.
            if (channels < 1 || channels > 8 || rate < 1 || rate > 384000 || blockAlign != channels * 2) {
                error = "WAV format chunk is inconsistent";
                return std::nullopt;
            }
            clip.emplace();
            clip->channels = int(channels);
            clip->sampleRate = int(rate);
        } else if (id == "data" && !haveData) {
            data = body;
            haveData = true;
        }
        // An odd chunk has a pad byte: size 5 moves on by 6. If that byte is missing at the end,
        // the loop condition stops the walk.
        at += std::size_t(size) + (size & 1);
    }
    if (!clip || !haveData) {
        error = clip ? "WAV file has no data chunk" : "WAV file has no format chunk";
        return std::nullopt;
    }
    const std::size_t block = std::size_t(clip->channels) * 2;
    // Stereo frames take 4 bytes, so 10 bytes of data are refused, while 8 give 4 samples, or 2
    // frames.
    if (data.size() % block != 0) {
        error = "WAV data ends inside a sample frame";
        return std::nullopt;
    }
    clip->samples.resize(data.size() / 2);
    for (std::size_t i = 0; i < clip->samples.size(); ++i) clip->samples[i] = std::int16_t(le16(data, i * 2));
    return clip;
}

std::optional<AudioClip> decodeAudio(std::string_view bytes, AudioType type, std::string& error) {
    switch (type) {
    case AudioType::Wav: return decodeWav(bytes, error);
    }
    error = "unknown audio type";
    return std::nullopt;
}

} // namespace web
