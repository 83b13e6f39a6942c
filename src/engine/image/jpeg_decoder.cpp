#include "engine/image/jpeg_decoder.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace engine::image {

namespace {

// A progressive picture may hold thousands of tiny scans that cost CPU time out of all
// proportion to its size; no real encoder writes more than a few dozen.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    std::string* message;
};

[[noreturn]] void fail(j_common_ptr cinfo, const char* text) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    *err->message = text;
    std::longjmp(err->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    fail(cinfo, text);
}

// Warnings mean corrupt or truncated data that the library would paper over with grey;
// a half-grey avatar is worse than none, so they end the decoding too. Trace messages are dropped.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) onError(cinfo);
}

void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) fail(cinfo, "progressive JPEG with too many scans");
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

// Everything with a destructor lives in the caller's frame, so the library's longjmp back to
// this frame skips none.
bool decode(Decompressor& d, std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Texture& out,
            std::string& error) {
    j_decompress_ptr cinfo = &d.cinfo;
    cinfo->err = jpeg_std_error(&d.err.base);
    d.err.base.error_exit = onError;
    d.err.base.emit_message = onMessage;
    d.err.message = &error;
    if (setjmp(d.err.jump)) return false;

    jpeg_create_decompress(cinfo);
    d.progress.progress_monitor = onProgress;
    cinfo->progress = &d.progress;
    jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
        error = "JPEG holds no image";
        return false;
    }
    if (cinfo->image_width == 0 || cinfo->image_height == 0 ||
        cinfo->image_width > static_cast<JDIMENSION>(limits.maxSide) ||
        cinfo->image_height > static_cast<JDIMENSION>(limits.maxSide)) {
        error = "size " + std::to_string(cinfo->image_width) + "x" + std::to_string(cinfo->image_height) +
                " is outside 1.." + std::to_string(limits.maxSide);
        return false;
    }
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        error = "CMYK JPEG is not supported";
        return false;
    }
    cinfo->out_color_space = JCS_EXT_RGBA;
    if (limits.drawSide > 0) {
        // The library scales by 1/2, 1/4 or 1/8 in the transform itself, far cheaper than a
        // full-size decode; take the smallest that still covers the side it will be drawn at.
        const JDIMENSION side = std::max(cinfo->image_width, cinfo->image_height);
        for (unsigned denom : {8u, 4u, 2u}) {
            if ((side + denom - 1) / denom >= static_cast<JDIMENSION>(limits.drawSide)) {
                cinfo->scale_num = 1;
                cinfo->scale_denom = denom;
                break;
            }
        }
    }
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 4) {
        error = "JPEG colour conversion to RGBA failed";
        return false;
    }
    out.width = static_cast<int>(cinfo->output_width);
    out.height = static_cast<int>(cinfo->output_height);
    const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
    out.rgba.resize(stride * static_cast<std::size_t>(out.height));
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = out.rgba.data() + stride * cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            error = "JPEG data ended early";
            return false;
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

std::optional<Texture> decodeJpeg(std::span<const std::uint8_t> bytes, std::string& error,
                                  const DecodeLimits& limits) {
    Decompressor d;
    Texture out;
    std::string reason;
    if (!decode(d, bytes, limits, out, reason)) {
        error = "JPEG: " + reason;
        return std::nullopt;
    }
    return out;
}

} // namespace engine::image
