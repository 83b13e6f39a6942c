#pragma once
// Decoding of pictures that come from the network (avatars). The bytes are never trusted:
// the format is chosen by its magic bytes, the input size and the picture size are capped
// before anything large is allocated, and any decoder error ends in nullopt with a reason.
#include "engine/image/texture.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace engine::image {

struct DecodeLimits {
    std::size_t maxInputBytes = 5 * 1024 * 1024;
    int maxSide = 4096; // width and height each
    // The largest side the picture will be drawn at; 0: keep the full size. A larger picture
    // comes out scaled down by a power of two (never below this side), a JPEG while decoding.
    int drawSide = 0;
};

enum class ImageFormat { Unknown, Jpeg, Png };

ImageFormat detectFormat(std::span<const std::uint8_t> bytes);

// JPEG (baseline or progressive; grey, YCbCr or RGB) or PNG (any colour type and bit depth,
// interlaced or not) into RGBA8. Truncated or corrupt data is an error, never a partial picture.
std::optional<Texture> decodeImage(std::span<const std::uint8_t> bytes, std::string& error,
                                   const DecodeLimits& limits = {});

} // namespace engine::image
