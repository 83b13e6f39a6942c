/*
 * Declares the PNG decoder that decodeImage calls when the PNG signature matches.
 */
#pragma once
#include "engine/image/image_decode.hpp"

namespace engine::image {

std::optional<Texture> decodePng(std::span<const std::uint8_t> bytes, std::string& error,
                                 const DecodeLimits& limits);

} // namespace engine::image
