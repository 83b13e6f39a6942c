#include "offscreen_target.h"

#include <stdio.h>
#include <stdlib.h>

#define HOST_GL_BGRA 0x80E1   /* GL_BGRA: desktop GL's, not in the ES header */

int offscreen_target_create(offscreen_target* t, const egl_context* c, int width, int height, char* error, size_t error_size) {
    const host_gl* gl = &c->gl;
    t->width = width;
    t->height = height;
    t->framebuffer = t->colour = 0;
    gl->GenTextures(1, &t->colour);
    gl->BindTexture(GL_TEXTURE_2D, t->colour);
    /* Desktop GL: unsized RGBA with BGRA data, so Mesa keeps the texels in BGRA order, the one
     * llvmpipe's fast copies write; a sized RGBA8 target costs a software-GL frame about twice
     * as much CPU. ES has no BGRA without an extension: a sized RGBA8 there. */
    if (c->gles) gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);
    else gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, HOST_GL_BGRA, GL_UNSIGNED_BYTE, NULL);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);   /* no mipmaps: complete for sampling too */
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->BindTexture(GL_TEXTURE_2D, 0);
    gl->GenFramebuffers(1, &t->framebuffer);
    gl->BindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
    gl->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->colour, 0);
    const GLenum status = gl->CheckFramebufferStatus(GL_FRAMEBUFFER);
    gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLenum gl_error = gl->GetError();
    if (status != GL_FRAMEBUFFER_COMPLETE || gl_error != GL_NO_ERROR) {
        snprintf(error, error_size, "a %dx%d RGBA framebuffer is not complete (status 0x%x, GL error 0x%x)", width, height,
                 status, gl_error);
        offscreen_target_destroy(t, gl);
        return -1;
    }
    return 0;
}

unsigned char* offscreen_target_read(const offscreen_target* t, const host_gl* gl, char* error, size_t error_size) {
    unsigned char* pixels = malloc((size_t)t->width * (size_t)t->height * 4);
    if (!pixels) {
        snprintf(error, error_size, "out of memory for %dx%d pixels", t->width, t->height);
        return NULL;
    }
    gl->BindFramebuffer(GL_READ_FRAMEBUFFER, t->framebuffer);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 4);   /* RGBA rows are whole words anyway */
    gl->ReadPixels(0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl->BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const GLenum gl_error = gl->GetError();
    if (gl_error != GL_NO_ERROR) {
        snprintf(error, error_size, "glReadPixels failed (GL error 0x%x)", gl_error);
        free(pixels);
        return NULL;
    }
    return pixels;
}

void offscreen_target_destroy(offscreen_target* t, const host_gl* gl) {
    if (t->framebuffer) gl->DeleteFramebuffers(1, &t->framebuffer);
    if (t->colour) gl->DeleteTextures(1, &t->colour);
    t->framebuffer = t->colour = 0;
}
