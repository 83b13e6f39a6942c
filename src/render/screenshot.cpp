/*
 * Copies GL's back buffer into memory and encodes such a picture as a PNG through libpng. Both
 * functions work on tightly packed 8-bit RGB rows of w * 3 bytes with the top row first, so the
 * result of the read can be handed straight to the writer.
 */
#include "render/screenshot.hpp"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace render {

bool writePng(const std::string& file, int w, int h, const std::vector<std::uint8_t>& rgb, std::string& error) {
    // A buffer larger than the picture passes, and the extra bytes are ignored.
    if (w <= 0 || h <= 0 || rgb.size() < std::size_t(w) * std::size_t(h) * 3) { error = "no picture to write"; return false; }
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "wb"), &std::fclose);
    if (!f) { error = "cannot create " + file + ": " + std::strerror(errno); return false; }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) { png_destroy_write_struct(&png, nullptr); error = "libpng does not start"; return false; }
    // libpng reports a write error by jumping back here, so this has to be set before the first
    // call that writes. The file handle was made earlier and closes on this return too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed writing " + file;
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, rgb.data() + std::size_t(y) * std::size_t(w) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<std::uint8_t> readBackBuffer(const Gl& gl, int w, int h) {
    std::vector<std::uint8_t> raw(std::size_t(w) * std::size_t(h) * 3), out(raw.size());
    // GL's default pads rows to 4 bytes: at w = 5 a row would take 16 bytes instead of 15 and
    // overrun the buffer.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadBuffer(GL_BACK);
    gl.ReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    const std::size_t row = std::size_t(w) * 3;
    // With h = 3, output row 0 comes from raw row 2.
    for (int y = 0; y < h; ++y) std::memcpy(&out[std::size_t(y) * row], &raw[std::size_t(h - 1 - y) * row], row);
    return out;
}

} // namespace render
