/*
 * Tests `decodeImage` with pictures that small libjpeg and libpng encoders make on the spot, so no
 * picture files are needed. Valid pictures must give RGBA bytes of the right size and colour;
 * damaged, oversized or unknown input must give no texture and an error text. The helpers build
 * the bad inputs by patching or cutting valid ones, and the parameter tables pair each input with
 * its expected result. The last tests cover scaling to the drawn size and random damage.
 */
#include "engine/image/image_decode.hpp"
#include "support/test_jpeg.hpp"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using engine::image::decodeImage;
using engine::image::Texture;
using Bytes = std::vector<std::uint8_t>;
using test::encodeJpeg;
using test::JpegOptions;

namespace {

// --- Small encoders, so every picture a test decodes is made by the test itself. ---

struct PngOptions {
    // The defaults describe a 3 x 2 RGBA picture, the shape of `kRgba`, so a case names only what
    // differs.
    int width = 3, height = 2;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int depth = 8;
    bool interlaced = false;
    std::vector<png_color> palette = {};
    // May be shorter than the palette: entries without a value here are opaque.
    std::vector<png_byte> paletteAlpha = {}; // tRNS for palette pictures
    Bytes raw = {};                          // packed rows as the format stores them
};

// libpng calls this for each piece of output; the I/O pointer is the `Bytes` that `encodePng`
// registered with `png_set_write_fn`.
void appendTo(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

Bytes encodePng(const PngOptions& o) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a non-zero value, so the cleanup
    // and the throw belong in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("test PNG encoder failed");
    }
    png_set_write_fn(png, &out, appendTo, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(o.width), static_cast<png_uint_32>(o.height), o.depth,
                 o.colorType, o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!o.palette.empty())
        png_set_PLTE(png, info, o.palette.data(), static_cast<int>(o.palette.size()));
    if (!o.paletteAlpha.empty())
        png_set_tRNS(png, info, o.paletteAlpha.data(), static_cast<int>(o.paletteAlpha.size()), nullptr);
    // Writes the chunks before the pixels, so the header, palette and transparency have to be set
    // by now.
    png_write_info(png, info);
    // The row length follows from the data, which must hold `height` rows of equal length: RGBA
    // has 24 / 2 = 12 bytes, 1-bit grey 2 / 2 = 1.
    const std::size_t stride = o.raw.size() / static_cast<std::size_t>(o.height);
    std::vector<png_bytep> rows;
    // libpng takes pointers to non-const rows although writing only reads them, hence the cast.
    for (int y = 0; y < o.height; ++y) rows.push_back(const_cast<png_bytep>(o.raw.data() + stride * static_cast<std::size_t>(y)));
    // Makes the Adam7 passes itself when interlacing is on, so both kinds take the same full rows.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The six pixels that every PNG case encodes, as RGBA.
const Bytes kRgba = {255, 0, 0, 255,   0, 255, 0, 128,   0, 0, 255, 0,
                     10, 20, 30, 255,  255, 255, 255, 255, 0, 0, 0, 255};

Bytes rgbaPng() { return encodePng({.raw = kRgba}); }

void writeBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    // Highest byte first, as PNG stores its numbers: 4097 becomes 00 00 10 01.
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Rewrites the IHDR size of a PNG and fixes the chunk's CRC, so only the size is wrong.
Bytes withPngSize(Bytes png, std::uint32_t w, std::uint32_t h) {
    // signature(8) length(4) "IHDR"(4) width(4) height(4) ... CRC after 13 data bytes
    writeBe32(png, 16, w);
    writeBe32(png, 20, h);
    // A PNG chunk's CRC covers its type and data but not its length, so it starts at byte 12 and
    // runs over 4 + 13 = 17 bytes. With a stale CRC the decoder could refuse the picture for that
    // and never look at the size.
    uLong crc = crc32(0, png.data() + 12, 4 + 13);
    writeBe32(png, 8 + 4 + 4 + 13, static_cast<std::uint32_t>(crc));
    return png;
}

// Rewrites the frame size in the SOF marker of a JPEG.
Bytes withJpegSize(Bytes jpeg, std::uint16_t w, std::uint16_t h) {
    // Begins after the two-byte start marker and looks for a baseline (C0) or progressive (C2)
    // frame header. After the marker come two length bytes and one precision byte, so the height
    // is at i + 5 and the width, which follows it, at i + 7.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(h);
            jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(w);
            return jpeg;
        }
    }
    throw std::runtime_error("no SOF marker");
}

Bytes truncated(Bytes b, std::size_t keep) {
    // The minimum keeps a too large `keep` from padding the data with zeros.
    b.resize(std::min(keep, b.size()));
    return b;
}

// Uses the default limits; the scaling test calls `decodeImage` itself to pass its own.
std::optional<Texture> decode(const Bytes& b, std::string& error) { return decodeImage(b, error); }

void expectNear(const std::uint8_t* px, std::array<int, 4> want, int tolerance) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(px[i], want[i], tolerance) << "channel " << i;
}

} // namespace

// --- JPEG ---

struct JpegCase {
    const char* name;
    JpegOptions options;
    // Expected RGBA near the left and the right edge of the middle row.
    std::array<int, 4> left, right;
};

class JpegDecode : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegDecode, GivesRgbaOfTheEncodedColours) {
    const JpegCase& c = GetParam();
    std::string error;
    auto tex = decode(encodeJpeg(c.options), error);
    ASSERT_TRUE(tex) << error;
    EXPECT_EQ(tex->width, c.options.width);
    EXPECT_EQ(tex->height, c.options.height);
    ASSERT_EQ(tex->rgba.size(), static_cast<std::size_t>(tex->width * tex->height * 4));
    // Index of the first pixel in the middle row. For 17 x 9 it is 9 / 2 * 17 = 68, so the samples
    // are pixels 71 and 81, columns 3 and 13. JPEG is lossy, so each channel may be off by 12.
    const int mid = c.options.height / 2 * c.options.width;
    expectNear(&tex->rgba[static_cast<std::size_t>(mid + 3) * 4], c.left, 12);
    expectNear(&tex->rgba[static_cast<std::size_t>(mid + c.options.width - 4) * 4], c.right, 12);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegDecode, testing::Values(
    JpegCase{"colour", {}, {255, 0, 0, 255}, {0, 0, 255, 255}},
    JpegCase{"progressive", {.width = 32, .height = 16, .progressive = true}, {255, 0, 0, 255}, {0, 0, 255, 255}},
    JpegCase{"grey", {.grey = true}, {40, 40, 40, 255}, {200, 200, 200, 255}},
    JpegCase{"odd_size", {.width = 17, .height = 9}, {255, 0, 0, 255}, {0, 0, 255, 255}}),
    [](const auto& test) { return std::string(test.param.name); });

// --- PNG ---

struct PngCase {
    const char* name;
    PngOptions options;
    Bytes want; // RGBA of the six pixels
};

class PngDecode : public testing::TestWithParam<PngCase> {};

TEST_P(PngDecode, ExpandsEveryLayoutToRgba8) {
    const PngCase& c = GetParam();
    std::string error;
    auto tex = decode(encodePng(c.options), error);
    ASSERT_TRUE(tex) << error;
    EXPECT_EQ(tex->width, 3);
    EXPECT_EQ(tex->height, 2);
    // PNG is lossless, so the bytes must match exactly, with no tolerance.
    EXPECT_EQ(tex->rgba, c.want);
}

namespace {

Bytes rgb16() {
    Bytes out;
    // Takes red, green and blue of each pixel and leaves out alpha. Samples of 16 bits are stored
    // high byte first, so 10 is written as 0A 7F and must come back as 10.
    for (std::size_t i = 0; i < kRgba.size(); i += 4)
        for (std::size_t ch = 0; ch < 3; ++ch) {
            out.push_back(kRgba[i + ch]);
            out.push_back(0x7F); // low byte, dropped when reduced to 8 bits
        }
    return out;
}

// The expected result for layouts without alpha: the same colours, fully opaque.
Bytes opaque(Bytes rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
}

// Each fourth byte is alpha, so the 24 bytes of `kRgba` become 18.
Bytes stripAlpha(const Bytes& rgba) {
    Bytes out;
    for (std::size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3) out.push_back(rgba[i]);
    return out;
}

Bytes greyRgba(std::initializer_list<std::pair<int, int>> grey_alpha) {
    Bytes out;
    // Grey comes out as three equal channels: {9, 50} gives 9, 9, 9, 50.
    for (auto [g, a] : grey_alpha) out.insert(out.end(), {std::uint8_t(g), std::uint8_t(g), std::uint8_t(g), std::uint8_t(a)});
    return out;
}

} // namespace

// Small samples are stretched to the full range, so a 1-bit 1 becomes 255. In the palette case
// each index takes four bits and a row of three is padded to two bytes: 01 20 reads as 0, 1, 2.
// Index 2 has no alpha value and stays opaque. The function at the end gives the test names, which
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, PngDecode, testing::Values(
    PngCase{"rgba8", {.raw = kRgba}, kRgba},
    PngCase{"rgb8", {.colorType = PNG_COLOR_TYPE_RGB, .raw = stripAlpha(kRgba)}, opaque(kRgba)},
    PngCase{"rgb16", {.colorType = PNG_COLOR_TYPE_RGB, .depth = 16, .raw = rgb16()}, opaque(kRgba)},
    PngCase{"interlaced", {.interlaced = true, .raw = kRgba}, kRgba},
    PngCase{"grey8", {.colorType = PNG_COLOR_TYPE_GRAY, .raw = {0, 100, 255, 1, 2, 3}},
            greyRgba({{0, 255}, {100, 255}, {255, 255}, {1, 255}, {2, 255}, {3, 255}})},
    // 1-bit grey: rows 101 and 010, padded to a byte each
    PngCase{"grey1", {.colorType = PNG_COLOR_TYPE_GRAY, .depth = 1, .raw = {0b10100000, 0b01000000}},
            greyRgba({{255, 255}, {0, 255}, {255, 255}, {0, 255}, {255, 255}, {0, 255}})},
    PngCase{"grey_alpha", {.colorType = PNG_COLOR_TYPE_GRAY_ALPHA, .raw = {9, 0, 9, 50, 9, 255, 7, 1, 7, 2, 7, 3}},
            greyRgba({{9, 0}, {9, 50}, {9, 255}, {7, 1}, {7, 2}, {7, 3}})},
    // 4-bit palette with a transparent entry: indices 0 1 2 / 2 1 0
    PngCase{"palette4_trns", {.colorType = PNG_COLOR_TYPE_PALETTE, .depth = 4,
                              .palette = {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}}, .paletteAlpha = {255, 0},
                              .raw = {0x01, 0x20, 0x21, 0x00}},
            Bytes{255, 0, 0, 255, 0, 255, 0, 0, 1, 2, 3, 255, 1, 2, 3, 255, 0, 255, 0, 0, 255, 0, 0, 255}}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Inputs that must be refused ---

struct BadCase {
    const char* name;
    Bytes bytes;
    // Checked as well as the refusal, so that a picture refused for another reason does not pass
    // unnoticed.
    const char* errorPart; // a fragment the error text must contain
};

class RefusedImage : public testing::TestWithParam<BadCase> {};

TEST_P(RefusedImage, GivesNoTextureAndSaysWhy) {
    std::string error;
    auto tex = decode(GetParam().bytes, error);
    EXPECT_FALSE(tex);
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

namespace {

Bytes oversizedInput() {
    Bytes b = rgbaPng();
    // One byte more than 5 MiB. The zeros follow a complete PNG, so the picture itself is valid
    // and the length is what has to be refused.
    b.resize(5 * 1024 * 1024 + 1, 0);
    return b;
}

Bytes pngWithBadHeaderCrc() {
    Bytes b = rgbaPng();
    // The CRC follows signature, length, type and 13 data bytes: 8 + 4 + 4 + 13 = 29.
    b[29] ^= 0xFF; // CRC of IHDR
    return b;
}

Bytes pngWithBadPixelData() {
    Bytes b = rgbaPng();
    // the chunk right after IHDR (8 + 25) is IDAT here; damage the start of its zlib stream
    EXPECT_EQ(std::string(b.begin() + 37, b.begin() + 41), "IDAT");
    // The chunk starts at 33; after its length and type, 4 bytes each, the compressed data begins
    // at 41.
    b[41] ^= 0xFF;
    return b;
}

Bytes jpegHalf() {
    Bytes b = encodeJpeg({.width = 64, .height = 64});
    // The frame header survives the cut, so the decoder gets as far as the pixel data before the
    // input ends.
    return truncated(b, b.size() / 2);
}

} // namespace

// The cuts are exact: two bytes remove a JPEG's end marker, and 12 remove PNG's closing chunk,
// which has a length, a type and a CRC but no data. A side of 4097 is one more than allowed.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedImage, testing::Values(
    BadCase{"empty", {}, "empty"},
    BadCase{"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "unknown image format"},
    BadCase{"text", {'<', 'h', 't', 'm', 'l', '>'}, "unknown image format"},
    BadCase{"jpeg_magic_only", {0xFF, 0xD8, 0xFF}, "JPEG"},
    BadCase{"jpeg_half", jpegHalf(), "JPEG"},
    BadCase{"jpeg_no_end", truncated(encodeJpeg({}), encodeJpeg({}).size() - 2), "JPEG"},
    BadCase{"jpeg_too_wide", withJpegSize(encodeJpeg({}), 4097, 16), "outside 1..4096"},
    BadCase{"jpeg_too_tall", withJpegSize(encodeJpeg({}), 16, 60000), "outside 1..4096"},
    BadCase{"jpeg_zero_height", withJpegSize(encodeJpeg({}), 16, 0), "JPEG"},
    BadCase{"png_signature_only", truncated(rgbaPng(), 8), "PNG"},
    BadCase{"png_half", truncated(rgbaPng(), rgbaPng().size() / 2), "PNG"},
    BadCase{"png_no_end_chunk", truncated(rgbaPng(), rgbaPng().size() - 12), "PNG"},
    BadCase{"png_bad_header_crc", pngWithBadHeaderCrc(), "CRC"},
    BadCase{"png_bad_pixel_data", pngWithBadPixelData(), "PNG"},
    BadCase{"png_too_wide", withPngSize(rgbaPng(), 4097, 2), "outside 1..4096"},
    BadCase{"png_huge", withPngSize(rgbaPng(), 0x7FFFFFFF, 0x7FFFFFFF), "PNG"},
    BadCase{"png_zero_width", withPngSize(rgbaPng(), 0, 2), "PNG"},
    BadCase{"input_over_5_MiB", oversizedInput(), "over the limit"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ImageDecode, AcceptsTheLargestAllowedSide) {
    // One row of 4096 RGBA pixels, the last width accepted; the refused cases use 4097.
    Bytes raw(4096 * 4, 0x80);
    std::string error;
    auto tex = decode(encodePng({.width = 4096, .height = 1, .raw = raw}), error);
    ASSERT_TRUE(tex) << error;
    EXPECT_EQ(tex->width, 4096);
}

TEST(ImageDecode, APictureLargerThanItIsDrawnComesOutScaledDownButNeverBelowTheDrawnSide) {
    // `drawSide` is measured against the longer side, which is halved while it stays at least that
    // long. 600 x 400 for 256 stops at 300 x 200, as 150 would be too small; 2000 stops at 500, as
    // 250 would be too small. A smaller picture is not enlarged, and 0 asks for full size.
    struct Case { const char* name; Bytes bytes; int drawSide; int width, height; };
    Bytes grey(2000 * 1000 * 4, 0x80);
    const Case cases[] = {
        {"jpeg 1/16", encodeJpeg({.width = 4096, .height = 2048, .progressive = true}), 256, 256, 128},
        {"jpeg 1/2", encodeJpeg({.width = 600, .height = 400}), 256, 300, 200},
        {"jpeg small", encodeJpeg({.width = 100, .height = 60}), 256, 100, 60},
        {"jpeg full", encodeJpeg({.width = 600, .height = 400}), 0, 600, 400},
        {"png 1/4", encodePng({.width = 2000, .height = 1000, .raw = grey}), 256, 500, 250},
    };
    for (const Case& c : cases) {
        engine::image::DecodeLimits limits;
        limits.drawSide = c.drawSide;
        std::string error;
        auto tex = decodeImage(c.bytes, error, limits);
        ASSERT_TRUE(tex) << c.name << ": " << error;
        EXPECT_EQ(tex->width, c.width) << c.name;
        EXPECT_EQ(tex->height, c.height) << c.name;
        EXPECT_EQ(tex->rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4) << c.name;
    }
}

// Random damage to valid pictures must never crash, hang or give a texture of the wrong shape.
TEST(ImageDecode, SurvivesRandomDamage) {
    // One picture for each decoding path: baseline and progressive JPEG, plain and interlaced PNG.
    const std::vector<Bytes> seeds = {encodeJpeg({.width = 24, .height = 16}),
                                      encodeJpeg({.width = 24, .height = 16, .progressive = true}), rgbaPng(),
                                      encodePng({.interlaced = true, .raw = kRgba})};
    // A fixed seed makes the run repeatable, so a failure comes back with the same bytes.
    std::mt19937 rng(12345);
    for (int i = 0; i < 4000; ++i) {
        // Starts from an undamaged copy each time; the four seeds take turns, 1000 rounds each.
        Bytes b = seeds[static_cast<std::size_t>(i) % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            std::size_t at = rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
            case 1: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
            // Cuts the data but keeps at least three bytes, so a JPEG can still be recognised by
            // its start and the next edit has a byte to change.
            case 2: b.resize(std::max<std::size_t>(at, 3)); break;
            case 3: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
            }
        }
        std::string error;
        auto tex = decode(b, error);
        // Either result is allowed, because some edits leave a picture readable. A texture must
        // keep to the size limits and have four bytes per pixel; a refusal must give a reason.
        if (tex) {
            ASSERT_GT(tex->width, 0);
            ASSERT_GT(tex->height, 0);
            ASSERT_LE(tex->width, 4096);
            ASSERT_LE(tex->height, 4096);
            ASSERT_EQ(tex->rgba.size(), static_cast<std::size_t>(tex->width) * static_cast<std::size_t>(tex->height) * 4);
        } else {
            ASSERT_FALSE(error.empty());
        }
    }
}
