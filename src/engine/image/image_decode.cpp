/*
 * Turns the bytes of a JPEG or PNG into an RGBA picture. decodeImage checks the input size, picks
 * a decoder by the leading bytes, and passes the result through fitted, which halves the picture
 * while its larger side stays at or above the drawn side. A failed decode passes through fitted as
 * nullopt, with the reason already in `error`.
 */
#include "engine/image/image_decode.hpp"

#include "engine/image/jpeg_decoder.hpp"
#include "engine/image/png_decoder.hpp"

#include <algorithm>
#include <array>
#include <new>

namespace engine::image {

ImageFormat detectFormat(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 3> jpeg{0xFF, 0xD8, 0xFF};
    static constexpr std::array<std::uint8_t, 8> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size is checked first, because std::equal reads as many bytes as the signature has.
    if (bytes.size() >= png.size() && std::equal(png.begin(), png.end(), bytes.begin())) return ImageFormat::Png;
    if (bytes.size() >= jpeg.size() && std::equal(jpeg.begin(), jpeg.end(), bytes.begin())) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

namespace {

// Halves a picture, each output pixel the mean of a 2x2 block (an odd last row or column
// stands alone).
Texture halved(const Texture& in) {
    Texture out;
    // Rounded up, so an odd last column or row keeps an output pixel: 5 wide becomes 3.
    out.width = (in.width + 1) / 2;
    out.height = (in.height + 1) / 2;
    out.rgba.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                unsigned sum = 0, n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        int sx = 2 * x + dx, sy = 2 * y + dy;
                        if (sx >= in.width || sy >= in.height) continue;
                        sum += in.rgba[(std::size_t(sy) * std::size_t(in.width) + std::size_t(sx)) * 4 + std::size_t(c)];
                        ++n;
                    }
                // Adding n / 2 rounds to nearest: a sum of 3 over 2 pixels gives 2, not 1. n is at
                // least 1, since the block's first pixel lies inside the input.
                out.rgba[(std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 4 + std::size_t(c)] =
                    std::uint8_t((sum + n / 2) / n);
            }
    return out;
}

// What the decoder could not scale itself comes down here, to no less than the drawn side.
std::optional<Texture> fitted(std::optional<Texture> t, int drawSide) {
    // A drawSide of 0 must leave here, or the loop's condition would hold forever. With drawSide
    // 200, 1000x600 goes to 500x300, then 250x150, and stops because 125 is below 200.
    if (!t || drawSide <= 0) return t;
    while (std::max(t->width, t->height) / 2 >= drawSide) t = halved(*t);
    return t;
}

} // namespace

std::optional<Texture> decodeImage(std::span<const std::uint8_t> bytes, std::string& error,
                                   const DecodeLimits& limits) {
    if (bytes.size() > limits.maxInputBytes) {
        error = "image of " + std::to_string(bytes.size()) + " bytes is over the limit of " +
                std::to_string(limits.maxInputBytes) + " bytes";
        return std::nullopt;
    }
    // The pixel buffers are vectors, whose resize throws when memory runs out; the catch turns
    // that into an ordinary failure.
    try {
        switch (detectFormat(bytes)) {
        case ImageFormat::Jpeg: return fitted(decodeJpeg(bytes, error, limits), limits.drawSide);
        case ImageFormat::Png: return fitted(decodePng(bytes, error, limits), limits.drawSide);
        case ImageFormat::Unknown: break;
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory while decoding the image";
        return std::nullopt;
    }
    error = bytes.empty() ? "empty image data" : "unknown image format (neither JPEG nor PNG)";
    return std::nullopt;
}

} // namespace engine::image
