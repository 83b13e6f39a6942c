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
    if (bytes.size() >= png.size() && std::equal(png.begin(), png.end(), bytes.begin())) return ImageFormat::Png;
    if (bytes.size() >= jpeg.size() && std::equal(jpeg.begin(), jpeg.end(), bytes.begin())) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

std::optional<Texture> decodeImage(std::span<const std::uint8_t> bytes, std::string& error,
                                   const DecodeLimits& limits) {
    if (bytes.size() > limits.maxInputBytes) {
        error = "image of " + std::to_string(bytes.size()) + " bytes is over the limit of " +
                std::to_string(limits.maxInputBytes) + " bytes";
        return std::nullopt;
    }
    try {
        switch (detectFormat(bytes)) {
        case ImageFormat::Jpeg: return decodeJpeg(bytes, error, limits);
        case ImageFormat::Png: return decodePng(bytes, error, limits);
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
