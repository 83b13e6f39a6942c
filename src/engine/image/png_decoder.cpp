/*
 * Decodes a PNG held in memory into 8-bit RGBA through libpng. decodePng owns the reader, the
 * source and the output; decode sets libpng up, checks the size, requests the conversions to four
 * bytes per pixel and has the rows written straight into the output. libpng pulls its input
 * through onRead and reports errors through onError, which stores the text and jumps back into
 * decode, making it return false.
 */
#include "engine/image/png_decoder.hpp"

#include <png.h>

#include <cstring>
#include <vector>

namespace engine::image {

namespace {

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    std::string* message = nullptr;
};

void onRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    // pos never passes the size, so the subtraction cannot wrap, whereas pos + n might. png_error
    // does not return, so the copy below runs only with enough bytes left.
    if (src->bytes.size() - src->pos < n) png_error(png, "data ended early");
    std::memcpy(out, src->bytes.data() + src->pos, n);
    src->pos += n;
}

[[noreturn]] void onError(png_structp png, png_const_charp text) {
    auto* src = static_cast<Source*>(png_get_error_ptr(png));
    *src->message = text;
    // libpng requires that an error handler never return to it.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {} // benign by definition in libpng

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    // Also runs after a half-finished setup: libpng accepts pointers that are still null here.
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Everything with a destructor lives in the caller's frame, so the library's longjmp back to
// this frame skips none.
bool decode(Reader& r, Source& src, const DecodeLimits& limits, Texture& out, std::string& error) {
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, onError, onWarning);
    if (!r.png) {
        error = "out of memory";
        return false;
    }
    r.info = png_create_info_struct(r.png);
    if (!r.info) {
        error = "out of memory";
        return false;
    }
    // Must come before the libpng calls below: an error in one of them lands here a second time
    // with a nonzero value.
    if (setjmp(png_jmpbuf(r.png))) return false;

    png_set_read_fn(r.png, &src, onRead);
    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
    // Checked before the pixel buffer is sized from these numbers.
    if (width == 0 || height == 0 || width > static_cast<png_uint_32>(limits.maxSide) ||
        height > static_cast<png_uint_32>(limits.maxSide)) {
        error = "size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
                std::to_string(limits.maxSide);
        return false;
    }

    // A tRNS chunk carries transparency outside the colour type, so it decides below whether alpha
    // is expanded from it or filled in as opaque.
    const bool trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (trns) png_set_tRNS_to_alpha(r.png);
    if (depth == 16) png_set_strip_16(r.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    // Only where no alpha exists yet. A palette picture without tRNS has become 3 bytes per pixel
    // by now, and this makes it 4.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !trns) png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    // Applies the requested conversions to the info struct, so it must follow them and precede the
    // row size check.
    png_read_update_info(r.png, r.info);

    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // libpng writes this many bytes through each row pointer; a larger row would run over the next
    // one or past the buffer.
    if (png_get_rowbytes(r.png, r.info) != stride) {
        error = "colour conversion to RGBA failed";
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.resize(stride * height);
    r.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) r.rows[y] = out.rgba.data() + stride * y;
    png_read_image(r.png, r.rows.data());
    png_read_end(r.png, nullptr); // a picture without its end chunk counts as truncated
    return true;
}

} // namespace

std::optional<Texture> decodePng(std::span<const std::uint8_t> bytes, std::string& error,
                                 const DecodeLimits& limits) {
    Reader r;
    Texture out;
    std::string reason;
    Source src{bytes, 0, &reason};
    if (!decode(r, src, limits, out, reason)) {
        error = "PNG: " + reason;
        return std::nullopt;
    }
    return out;
}

} // namespace engine::image
