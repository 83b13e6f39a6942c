/* The host's own framebuffer: an 8-bit RGBA colour texture, no depth (the module's 3D pass
 * brings its own), and reading it back. */
#ifndef OFFSCREEN_TARGET_H
#define OFFSCREEN_TARGET_H

#include "egl_context.h"

typedef struct offscreen_target {
    GLuint framebuffer;
    GLuint colour;        /* a texture: a host would go on to sample or share it */
    int width, height;
} offscreen_target;

/* With the context current. 0, or -1 with the reason in `error`. */
int offscreen_target_create(offscreen_target* t, const egl_context* c, int width, int height, char* error, size_t error_size);
/* The pixels, bottom row first (GL's order), 4 bytes each; NULL with the reason in `error`.
 * The caller frees them. */
unsigned char* offscreen_target_read(const offscreen_target* t, const host_gl* gl, char* error, size_t error_size);
void offscreen_target_destroy(offscreen_target* t, const host_gl* gl);

#endif
