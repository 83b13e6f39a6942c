/*
 * Writes a pixel buffer to a PNG file through libpng, turning it upright by a table of row
 * pointers instead of copying pixels. A libpng error goes through on_png_error, which stores the
 * message in the caller's buffer and jumps back into the writing function. Failures after the file
 * is opened close it, and those once writing has begun also remove it, so no half-written picture
 * stays behind.
 */
#include "png_write.h"

#include <png.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* libpng reports its errors with a longjmp; the message is kept for the caller. */
typedef struct png_failure {
    char* error;
    size_t size;
} png_failure;

static void on_png_error(png_structp png, png_const_charp message) {
    png_failure* f = png_get_error_ptr(png);
    snprintf(f->error, f->size, "libpng: %s", message);
    /* libpng requires that an error handler does not return. */
    png_longjmp(png, 1);
}

static void on_png_warning(png_structp png, png_const_charp message) {
    (void)png;
    fprintf(stderr, "libpng: %s\n", message);
}

int png_write_rgba_bottom_up(const char* path, int width, int height, const unsigned char* rgba, char* error,
                             size_t error_size) {
    if (width <= 0 || height <= 0) {
        snprintf(error, error_size, "%s: no pixels to write", path);
        return -1;
    }
    FILE* f = fopen(path, "wb");
    if (!f) {
        snprintf(error, error_size, "%s: %s", path, strerror(errno));
        return -1;
    }
    png_failure failure = {error, error_size};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    /* Filled before the jump point: a longjmp may not come back to changed locals. */
    png_bytep* rows = malloc((size_t)height * sizeof *rows);
    if (!png || !info || !rows) {
        snprintf(error, error_size, "%s: out of memory", path);
        png_destroy_write_struct(&png, &info);
        free(rows);
        fclose(f);
        return -1;
    }
    const size_t stride = (size_t)width * 4;
    /* With a height of 3, rows[0] points at row 2 of the buffer, the top of the picture. */
    for (int y = 0; y < height; ++y) rows[y] = (png_bytep)(rgba + (size_t)(height - 1 - y) * stride);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(rows);
        fclose(f);
        remove(path);
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    free(rows);
    /* Buffered bytes may reach the disk only here, so a full disk can show up this late. */
    if (fclose(f) != 0) {
        snprintf(error, error_size, "%s: %s", path, strerror(errno));
        remove(path);
        return -1;
    }
    return 0;
}
