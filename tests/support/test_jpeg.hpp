#pragma once
// JPEG pictures made by the tests themselves, so every picture a test decodes is its own.
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace test {

struct JpegOptions {
    int width = 16, height = 16;
    bool grey = false;
    bool progressive = false;
};

// Left half red, right half blue (grey: dark and light); 8x8 blocks keep each half flat.
inline std::vector<std::uint8_t> encodeJpeg(const JpegOptions& o) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(o.width);
    c.image_height = static_cast<JDIMENSION>(o.height);
    c.input_components = o.grey ? 1 : 3;
    c.in_color_space = o.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (o.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(o.width * c.input_components));
    for (int y = 0; y < o.height; ++y) {
        for (int x = 0; x < o.width; ++x) {
            bool left = x < o.width / 2;
            if (o.grey) {
                row[std::size_t(x)] = left ? 40 : 200;
            } else {
                unsigned char* p = &row[static_cast<std::size_t>(x) * 3];
                p[0] = left ? 255 : 0;
                p[1] = 0;
                p[2] = left ? 0 : 255;
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

} // namespace test
