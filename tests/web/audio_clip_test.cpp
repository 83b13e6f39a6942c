/*
 * Assembles WAV files byte by byte and checks what the decoder makes of them. The helpers nest:
 * number writers fill chunk bodies, chunks are joined, and riff() wraps the result. Well-formed
 * files must give back their exact samples, while each broken one must give no clip and an error
 * containing the expected reason.
 */
#include "web/audio_clip.hpp"

#include <gtest/gtest.h>

namespace {

// Low byte first: 22050 is 0x5622 and becomes 22 56 00 00. The braces build the string from single
// chars, so zero bytes stay in it.
std::string u32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string u16(std::uint32_t v) { return {char(v), char(v >> 8)}; }

struct Fmt {
    unsigned format = 1, channels = 1, rate = 8000, bits = 16, blockAlign = 0; // 0: channels * 2
};
std::string fmtChunk(const Fmt& f) {
    // The derived value assumes two bytes per sample, so stereo gives 4; a case with another
    // sample size or no channels sets its own.
    unsigned align = f.blockAlign ? f.blockAlign : f.channels * 2;
    // 16 is the body size: 2 + 2 + 4 + 4 + 2 + 2 bytes. The blank in "fmt " belongs to the
    // four-byte id.
    return "fmt " + u32(16) + u16(f.format) + u16(f.channels) + u32(f.rate) + u32(f.rate * align) + u16(align) + u16(f.bits);
}
std::string chunk(std::string id, std::string body) {
    std::string c = id + u32(std::uint32_t(body.size())) + body;
    // The pad byte is not counted in the size: "odd" is stored as size 3 followed by four bytes.
    if (body.size() % 2) c += '\0';
    return c;
}
std::string samples(std::initializer_list<int> s) {
    std::string out;
    // Negative values become their two's complement bits: -1 is FF FF, -32768 is 00 80.
    for (int v : s) out += u16(std::uint16_t(std::int16_t(v)));
    return out;
}
// The size counts "WAVE" and the chunks, but not the eight bytes before them.
std::string riff(const std::string& chunks) { return "RIFF" + u32(std::uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

TEST(WavDecoding, ReadsInterleavedSixteenBitSamples) {
    // Four values on two channels make two frames; the extremes show that sign and full range
    // survive.
    std::string wav = riff(fmtChunk({.channels = 2, .rate = 22050}) + chunk("data", samples({1, -1, 32767, -32768})));
    std::string error;
    auto clip = web::decodeAudio(wav, web::AudioType::Wav, error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->sampleRate, 22050);
    EXPECT_EQ(clip->frames(), 2u);
    EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{1, -1, 32767, -32768}));
}

TEST(WavDecoding, SkipsOtherChunksIncludingTheirPadByte) {
    std::string wav = riff(chunk("LIST", "odd") + fmtChunk({}) + chunk("data", samples({7})));
    std::string error;
    auto clip = web::decodeWav(wav, error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{7}));
}

struct Broken {
    std::string name;
    std::string bytes;
    std::string reason;
    // Makes a failing case print its name instead of its raw bytes.
    friend void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }
};

class WavRefused : public testing::TestWithParam<Broken> {};

TEST_P(WavRefused, WithAReason) {
    std::string error;
    EXPECT_FALSE(web::decodeWav(GetParam().bytes, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Four bytes are two mono frames or one stereo frame, so this chunk fits either layout.
const std::string data2 = chunk("data", samples({1, 2}));

// The sizes decide several cases. "halfAFrame" has 6 bytes where a stereo frame takes 4, leaving 2
// over. "dataPastTheEnd" announces 1000 bytes but holds 4, so its header is written by hand, as
// chunk() would store the true size.
INSTANTIATE_TEST_SUITE_P(Cases, WavRefused, testing::Values(
    Broken{"empty", "", "not a WAV"},
    Broken{"notRiff", "RIFX" + u32(4) + "WAVE", "not a WAV"},
    Broken{"noFormat", riff(data2), "no format chunk"},
    Broken{"noData", riff(fmtChunk({})), "no data chunk"},
    Broken{"eightBit", riff(fmtChunk({.bits = 8, .blockAlign = 1}) + data2), "not supported"},
    Broken{"float", riff(fmtChunk({.format = 3, .bits = 32}) + data2), "not supported"},
    Broken{"noChannels", riff(fmtChunk({.channels = 0, .blockAlign = 2}) + data2), "inconsistent"},
    Broken{"zeroRate", riff(fmtChunk({.rate = 0}) + data2), "inconsistent"},
    Broken{"wrongBlockAlign", riff(fmtChunk({.channels = 2, .blockAlign = 2}) + data2), "inconsistent"},
    Broken{"shortFormat", riff(chunk("fmt ", "abc") + data2), "too short"},
    Broken{"dataPastTheEnd", riff(fmtChunk({}) + "data" + u32(1000) + samples({1, 2})), "runs past the end"},
    Broken{"halfAFrame", riff(fmtChunk({.channels = 2}) + chunk("data", samples({1, 2, 3}))), "inside a sample frame"}),
    [](const auto& test) { return test.param.name; });

} // namespace
