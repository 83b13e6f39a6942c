/* An 8-bit RGBA PNG from pixels read back from GL. */
#ifndef PNG_WRITE_H
#define PNG_WRITE_H

#include <stddef.h>

/* `rgba` holds `height` rows of `width` pixels, the bottom row first, as glReadPixels gives
 * them; the file has the top row first. 0, or -1 with the reason in `error`. */
int png_write_rgba_bottom_up(const char* path, int width, int height, const unsigned char* rgba, char* error,
                             size_t error_size);

#endif
