/*
 * Opens a display, makes a context for the API asked for, makes it current and then looks up the
 * GL functions the host calls itself. The choice of display decides the rest: a surfaceless one
 * needs no surface, the default one gets a small pbuffer. The handles start at EGL's "none" values
 * and are filled in as each step succeeds, so the same close serves a half-made context and a
 * finished one. A failure leaves its reason in the caller's buffer and everything made so far
 * released.
 */
#include "egl_context.h"

#include <EGL/eglext.h>

#include <stdio.h>
#include <string.h>

/* Matches whole words of a space-separated list, since one extension's name may be the start of
   another's: "EGL_KHR_image" is not found in "EGL_KHR_image_base", where '_' follows the match. A
   null list holds no words. */
static int has_word(const char* list, const char* word) {
    if (!list) return 0;
    size_t n = strlen(word);
    for (const char* p = list; (p = strstr(p, word)) != NULL; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return 1;
    return 0;
}

static const char* egl_error_name(EGLint e) {
    switch (e) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    default: return "an EGL error";
    }
}

/* The error is read before the close, whose own EGL calls would replace it. When a call succeeds
   but offers nothing, as a config search with no match does, the text ends in "(EGL_SUCCESS)". */
static int fail(egl_context* c, char* error, size_t size, const char* what) {
    snprintf(error, size, "%s (%s)", what, egl_error_name(eglGetError()));
    egl_context_close(c);
    return -1;
}

/* A non-null pointer does not prove that the current context supports the function: EGL may return
   one for a name it does not know. */
ride_gl_proc egl_get_proc_address(void* user, const char* name) {
    (void)user;
    return eglGetProcAddress(name);
}

/* EGL 1.5 (or EGL_KHR_get_all_proc_addresses) gives core GL functions too. */
static int load_gl(host_gl* gl) {
/* The name is used twice: LOAD(..., Flush) looks up "glFlush" and stores it in `gl->Flush`. The
   macro returns from `load_gl` itself at the first function not found, leaving the later fields as
   they were. */
#define LOAD(type, name) if (!(gl->name = (type)eglGetProcAddress("gl" #name))) return -1
    LOAD(PFNGLGETSTRINGPROC, GetString);
    LOAD(PFNGLGETERRORPROC, GetError);
    LOAD(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers);
    LOAD(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer);
    LOAD(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus);
    LOAD(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers);
    LOAD(PFNGLGENTEXTURESPROC, GenTextures);
    LOAD(PFNGLBINDTEXTUREPROC, BindTexture);
    LOAD(PFNGLTEXIMAGE2DPROC, TexImage2D);
    LOAD(PFNGLTEXPARAMETERIPROC, TexParameteri);
    LOAD(PFNGLDELETETEXTURESPROC, DeleteTextures);
    LOAD(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D);
    LOAD(PFNGLPIXELSTOREIPROC, PixelStorei);
    LOAD(PFNGLREADPIXELSPROC, ReadPixels);
    LOAD(PFNGLFLUSHPROC, Flush);
    LOAD(PFNGLFINISHPROC, Finish);
#undef LOAD
    return 0;
}

/* No window system at all when Mesa offers it; else the default display, whatever it is. */
static EGLDisplay open_display(const char** platform) {
    /* Asked without a display, EGL lists its client extensions, or gives NULL where it has no such
       list; `has_word` takes that as "not there" and the default display is tried. */
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (has_word(client, "EGL_EXT_platform_base") && has_word(client, "EGL_MESA_platform_surfaceless")) {
        PFNEGLGETPLATFORMDISPLAYEXTPROC get_platform_display =
            (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
        if (get_platform_display) {
            EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
            /* A surfaceless display that does not initialise falls through to the default one.
               `*platform` is written only once a display works. */
            if (d != EGL_NO_DISPLAY && eglInitialize(d, NULL, NULL)) {
                *platform = "surfaceless";
                return d;
            }
        }
    }
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, NULL, NULL)) return EGL_NO_DISPLAY;
    *platform = "default display, pbuffer";
    return d;
}

int egl_context_open(egl_context* c, int gles, char* error, size_t error_size) {
    /* Set before anything can fail, because `fail` closes `c` and the close goes by these handles.
       A context still open in `c` would be forgotten here, so close it first. */
    memset(c, 0, sizeof *c);
    c->display = EGL_NO_DISPLAY;
    c->context = EGL_NO_CONTEXT;
    c->surface = EGL_NO_SURFACE;
    c->gles = gles;
    c->display = open_display(&c->platform);
    /* This check has to come before the `strcmp` below: without a display, `platform` is still
       NULL. */
    if (c->display == EGL_NO_DISPLAY) return fail(c, error, error_size, "no EGL display could be initialised");
    const int surfaceless = strcmp(c->platform, "surfaceless") == 0;

    /* `eglCreateContext` makes a context for the API bound on this thread, so the binding comes
       first. */
    if (!eglBindAPI(gles ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
        return fail(c, error, error_size, gles ? "this EGL has no OpenGL ES" : "this EGL has no desktop OpenGL");
    /* The surface type is spelled out even when it is 0: left out, it defaults to EGL_WINDOW_BIT
       and would demand configs that can draw to windows. */
    const EGLint config_attributes[] = {
        EGL_RENDERABLE_TYPE, gles ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT,
        EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    /* The call also succeeds when no config matches, so the count is checked as well. */
    if (!eglChooseConfig(c->display, config_attributes, &config, 1, &configs) || configs < 1)
        return fail(c, error, error_size, "no EGL config with 8-bit RGBA for this API");

    const EGLint gl_attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const EGLint gles_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    c->context = eglCreateContext(c->display, config, EGL_NO_CONTEXT, gles ? gles_attributes : gl_attributes);
    if (c->context == EGL_NO_CONTEXT)
        return fail(c, error, error_size, gles ? "no OpenGL ES 3.0 context" : "no OpenGL 3.3 core context");

    if (!surfaceless) {
        /* Drawing goes into the host's own framebuffer: the surface is only there to be current on. */
        const EGLint pbuffer_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        c->surface = eglCreatePbufferSurface(c->display, config, pbuffer_attributes);
        if (c->surface == EGL_NO_SURFACE) return fail(c, error, error_size, "no pbuffer surface");
    }
    if (!eglMakeCurrent(c->display, c->surface, c->surface, c->context))
        return fail(c, error, error_size, "the context could not be made current");
    /* A missing function sets no EGL error to name, so this path writes its own message and closes
       the context without `fail`. */
    if (load_gl(&c->gl) != 0) {
        snprintf(error, error_size, "eglGetProcAddress gives no core GL functions (EGL before 1.5?)");
        egl_context_close(c);
        return -1;
    }
    return 0;
}

/* The context is released from the thread first, as EGL puts off destroying what is still current.
   The handles go back to "none", so a second close returns at the first line; the GL pointers in
   `c->gl` keep their old values and must not be called any more. */
void egl_context_close(egl_context* c) {
    if (c->display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (c->surface != EGL_NO_SURFACE) eglDestroySurface(c->display, c->surface);
    if (c->context != EGL_NO_CONTEXT) eglDestroyContext(c->display, c->context);
    eglTerminate(c->display);
    c->display = EGL_NO_DISPLAY;
    c->context = EGL_NO_CONTEXT;
    c->surface = EGL_NO_SURFACE;
}
