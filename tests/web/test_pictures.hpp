#pragma once
// Small pictures made by the tests themselves: left half red, right half blue.
#include "support/test_jpeg.hpp"

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace web_test {

inline std::vector<unsigned char> halfRedHalfBlue(int w, int h, int channels) {
    std::vector<unsigned char> px(std::size_t(w * h * channels));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[std::size_t((y * w + x) * channels)];
            const bool left = x < w / 2;
            p[0] = left ? 255 : 0;
            p[1] = 0;
            p[2] = left ? 0 : 255;
            if (channels == 4) p[3] = 255;
        }
    return px;
}

inline std::string jpegPicture(int w, int h) {
    auto bytes = test::encodeJpeg({w, h});
    return std::string(bytes.begin(), bytes.end());
}

inline std::string pngPicture(int w, int h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(w);
    img.height = png_uint_32(h);
    img.format = PNG_FORMAT_RGBA;
    auto px = halfRedHalfBlue(w, h, 4);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

} // namespace web_test
