/* A GL context with no window: desktop GL 3.3 core or GLES 3.0 through EGL, current on the
 * calling thread, and the few GL functions this host calls itself. */
#ifndef EGL_CONTEXT_H
#define EGL_CONTEXT_H

#include <EGL/egl.h>
#define GL_GLES_PROTOTYPES 0   /* types and enums only: every function comes from eglGetProcAddress */
#include <GLES3/gl3.h>

#include <stddef.h>

#include "ride/ride_module.h"

/* GL 3.3 core and GLES 3.0 share these, with the same enums. */
typedef struct host_gl {
    PFNGLGETSTRINGPROC GetString;
    PFNGLGETERRORPROC GetError;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLPIXELSTOREIPROC PixelStorei;
    PFNGLREADPIXELSPROC ReadPixels;
    PFNGLFLUSHPROC Flush;
    PFNGLFINISHPROC Finish;
} host_gl;

typedef struct egl_context {
    EGLDisplay display;
    EGLContext context;
    EGLSurface surface;   /* EGL_NO_SURFACE on the surfaceless platform, else a 1x1 pbuffer */
    int gles;
    const char* platform; /* "surfaceless" or "default display, pbuffer" */
    host_gl gl;
} egl_context;

/* 0 with the context current, or -1 with the reason in `error`. */
int egl_context_open(egl_context* c, int gles, char* error, size_t error_size);
void egl_context_close(egl_context* c);

/* For ride_renderer_settings.get_proc_address. */
ride_gl_proc egl_get_proc_address(void* user, const char* name);

#endif
