/* Embedding the ride module from any language with a C FFI.
 *
 * One module at a time per process: its session records are process-wide.
 *
 * The thread rule: one thread owns the module and, while a renderer exists, the GL context it
 * draws with. Every function must be called from that thread (the module's main thread), except
 * ride_stop, which any thread may call to end ride_run, and ride_version, which any thread may
 * call at any time. The module never calls back from another thread.
 *
 * The host owns the window, the GL context and the frame loop. It steps the module's time
 * (ride_step or ride_run), draws a frame into a framebuffer of its own when it wants one
 * (ride_renderer_draw, with its context current), and forwards the view's size, touches, keys
 * and committed text. A module without a renderer draws nothing and loads no GL library: the
 * renderer finds every GL function through the host's get_proc_address.
 *
 * Results: functions that return int return RIDE_OK (0) or one of the negative ride_result
 * codes below, and then ride_last_error(m) says why in words. ride_call keeps its own -1. */
#ifndef RIDE_MODULE_H
#define RIDE_MODULE_H

#include <stddef.h>

#if defined(__GNUC__)
#define RIDE_API __attribute__((visibility("default")))
#else
#define RIDE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* This header's version; ride_version() gives the library's, which may be newer (the ABI only
 * grows within a major version). */
#define RIDE_MODULE_VERSION_MAJOR 0
#define RIDE_MODULE_VERSION_MINOR 2
#define RIDE_MODULE_VERSION_PATCH 0

typedef struct ride_module ride_module;

/* What a call can answer. */
typedef enum ride_result {
    RIDE_OK = 0,
    RIDE_ERROR_ARGUMENT = -1,    /* a NULL or destroyed module, a NULL argument, a value out of range, text
                                    that is not UTF-8 */
    RIDE_ERROR_ORDER = -2,       /* the call does not fit now: drawing before ride_renderer_create or after
                                    its release, a second renderer, a call from inside the host callback,
                                    text while no text field has the keyboard */
    RIDE_ERROR_NO_CONTEXT = -3,  /* no GL context is current on this thread, or it is not the API asked for */
    RIDE_ERROR_GL_FUNCTION = -4, /* get_proc_address found no entry point for a function the renderer needs */
    RIDE_ERROR_SHADER = -5,      /* a shader did not compile or link on this driver (the reason has its log) */
    RIDE_ERROR_RESOURCE = -6,    /* the font could not be loaded, or an offscreen target is incomplete */
    RIDE_ERROR_GL = -7           /* the driver reported an error while drawing (out of memory, a framebuffer
                                    that is not complete); the next frame tries again */
} ride_result;

/* The library's version, "MAJOR.MINOR.PATCH". */
RIDE_API const char* ride_version(void);

/* Deployment values; NULL fields keep their defaults (which point at the local reference backend).
 * Fill it with ride_settings_init first: `size` tells the module which fields this host knows,
 * so a host built against an older header keeps working when later versions add fields at the
 * end. */
typedef struct ride_settings {
    size_t size;                  /* sizeof(ride_settings) of the host's header; set by ride_settings_init */
    const char* web_base_url;     /* "http://127.0.0.1:8080/velto/api" */
    const char* room_server_url;  /* "ws://127.0.0.1:8080" */
    const char* web_credential;   /* empty; never logged */
    const char* data_dir;         /* the user's data directory */
    const char* default_avatar;
    unsigned long long seed;      /* 0: a fresh seed */
    int fps;                      /* frames per second, 1 to 1000; 0: 60 */
} ride_settings;

/* Receives every text the module sends to the host. Called on the module's thread, in the middle
 * of the module's own work: a ride_call made from inside the callback is queued and delivered
 * after the module call or frame that raised the callback returns (it then returns 0 once queued,
 * or -1 when 1024 calls wait already). ride_step and ride_run from inside it do nothing, and so
 * does ride_destroy (it would free the module under its own work). */
typedef void (*ride_host_callback)(const char* text, void* user);

/* Every default, and this header's size. Inline, so the size is the host's own; a host that
 * binds the ABI through an FFI sets the fields to NULL and 0 and `size` to the struct's size. */
static inline void ride_settings_init(ride_settings* s) {
    if (!s) return;
    s->size = sizeof *s;
    s->web_base_url = NULL;
    s->room_server_url = NULL;
    s->web_credential = NULL;
    s->data_dir = NULL;
    s->default_avatar = NULL;
    s->seed = 0;
    s->fps = 0;
}
/* NULL when a module already exists in this process, when `s` was not filled by
 * ride_settings_init (its size is unknown), or when the module cannot start (its data directory
 * cannot be made, say); ride_create_error() then says which. NULL `s`: every default. The
 * module opens on its loading screen. */
RIDE_API ride_module* ride_create(const ride_settings* s);
/* Why the last ride_create on this thread returned NULL; "" after one that succeeded. */
RIDE_API const char* ride_create_error(void);
RIDE_API void ride_set_host_callback(ride_module* m, ride_host_callback cb, void* user);
/* A host call: object (for example "AppToOrvo"), operation, one text argument (may be NULL or
 * empty). Returns 0 when delivered, -1 when there is no such object or operation. */
RIDE_API int ride_call(ride_module* m, const char* object, const char* operation, const char* text);
/* Runs frames covering `seconds` of module time at once (no sleeping), at most six hours a call.
 * Frames are whole: a remainder shorter than a frame is carried to the next call. */
RIDE_API void ride_step(ride_module* m, double seconds);
/* Runs the frame loop paced by the wall clock until ride_stop; a stop asked for before the run
 * ends it at once. */
RIDE_API void ride_run(ride_module* m);
RIDE_API void ride_stop(ride_module* m);
/* Module time in seconds. */
RIDE_API double ride_time(const ride_module* m);
/* After it the handle is dead: every call on it does nothing and answers -1 (or
 * RIDE_ERROR_ARGUMENT), a second ride_destroy included, also while a newer module exists.
 * Releases the renderer if the host has not: with its context current its GL objects are
 * deleted, with no context current they are left to the context (as ride_renderer_abandon). */
RIDE_API void ride_destroy(ride_module* m);

/* The reason for the last call on `m` that failed, in words; "" when none has. Valid until the
 * next call on `m`. */
RIDE_API const char* ride_last_error(const ride_module* m);

/* ---- Drawing into the host's GL context ----
 *
 * The state contract: ride_renderer_draw leaves the GL state as it found it: the bound draw and
 * read framebuffers, viewport, scissor box and test, blending (enable, functions, equations,
 * colour), depth test, function and mask, face culling, front face, colour mask, clear colour,
 * the bound program, vertex array, array buffer, renderbuffer, the active texture unit and the
 * 2D texture bound on each unit it uses, and the pixel pack and unpack alignment. It never
 * swaps buffers and never calls glFinish. GL objects it makes live in the context that was
 * current at ride_renderer_create (or any context sharing with it) and are named by GL, so they
 * cannot collide with the host's. */

typedef enum ride_gl_api {
    RIDE_GL_CORE_3_3 = 1,   /* desktop OpenGL 3.3 core profile, or later */
    RIDE_GL_ES_3_0 = 2      /* OpenGL ES 3.0, or later */
} ride_gl_api;

/* A GL function, as the window systems' lookups return one. */
typedef void (*ride_gl_proc)(void);
/* The host's lookup of a GL function by name (eglGetProcAddress, glfwGetProcAddress,
 * SDL_GL_GetProcAddress through a small wrapper); NULL when there is none. */
typedef ride_gl_proc (*ride_gl_get_proc_address)(void* user, const char* name);

typedef struct ride_renderer_settings {
    size_t size;                               /* set by ride_renderer_settings_init */
    int api;                                   /* a ride_gl_api */
    ride_gl_get_proc_address get_proc_address;
    void* get_proc_address_user;
    /* The 3D pass's share of the framebuffer's width and height, 0.25 to 1 (the screen's text
     * and panels always draw at full resolution). 0: 0.5 on a software rasteriser, else 1, and
     * no more than two pixels per density-independent pixel on a dense view (following the
     * density that ride_view_set_size gives, also later). */
    float render_scale;
    /* NULL: the system's WenQuanYi Micro Hei. Characters it lacks fall back to the system's
     * DejaVu Sans (Arabic, Hebrew) and Noto Color Emoji either way. */
    const char* font_file;
} ride_renderer_settings;

static inline void ride_renderer_settings_init(ride_renderer_settings* s) {
    if (!s) return;
    s->size = sizeof *s;
    s->api = RIDE_GL_CORE_3_3;
    s->get_proc_address = NULL;
    s->get_proc_address_user = NULL;
    s->render_scale = 0;
    s->font_file = NULL;
}

/* Makes the renderer, with the host's context current: loads the GL functions, checks the
 * context, compiles the shaders, opens the font. One renderer per module at a time. */
RIDE_API int ride_renderer_create(ride_module* m, const ride_renderer_settings* s);
/* Draws the module as it is now into `framebuffer` (0: the default one), `width` x `height`
 * pixels, covering all of it. flip_y: the host's framebuffer has its first row at the top (a
 * texture it samples top-down), so the picture is drawn upside down for it. After
 * ride_view_set_size, a framebuffer of the view's shape at another size (a host drawing at a
 * lower resolution) shows the view scaled to it, and pointers stay in view pixels; one of
 * another shape, or any framebuffer of a host that never set a size, becomes the view's size.
 * Draw after ride_step: a frame shows what the last step left. */
RIDE_API int ride_renderer_draw(ride_module* m, unsigned int framebuffer, int width, int height, int flip_y);
/* Deletes the renderer's GL objects, with the same context (or one sharing with it) current. */
RIDE_API int ride_renderer_release(ride_module* m);
/* Forgets the renderer without a single GL call: for a context that is already lost (a mobile
 * app sent to the background). A new ride_renderer_create, in a new context, goes on drawing the
 * same ride: every texture, mesh and cached picture is made again. */
RIDE_API int ride_renderer_abandon(ride_module* m);

/* ---- The view ---- */

/* The view's size in pixels and its pixel density (pixels per density-independent pixel: 1 on
 * a desktop monitor, 2 or 3 on a phone). Until a host sets it, the view is 1920 x 1080 at 1, or
 * the size of the first framebuffer drawn. A change mid-ride re-lays the screen. */
RIDE_API int ride_view_set_size(ride_module* m, int width, int height, float pixel_density);
/* The parts of the view's edges that something covers (a phone's notch, rounded corners, a
 * home indicator), in view pixels. The 3D world still fills the whole view; every control,
 * label and panel of the screen stays inside the rest. */
RIDE_API int ride_view_set_safe_area(ride_module* m, int left, int top, int right, int bottom);

/* ---- Input ----
 *
 * Pointers: each finger (or the mouse) has an id of the host's choosing, unique while it is
 * down; up to ten at once. Coordinates are view pixels, origin at the top left. A finger can
 * hold a control (the free ride's turn button, the resistance buttons) while another taps. UP
 * over the control it went down on clicks it; CANCEL (the system took the touch) lets go of it
 * without a click. */
typedef enum ride_pointer_phase {
    RIDE_POINTER_DOWN = 0,
    RIDE_POINTER_MOVE = 1,
    RIDE_POINTER_UP = 2,
    RIDE_POINTER_CANCEL = 3
} ride_pointer_phase;

RIDE_API int ride_pointer(ride_module* m, long long id, int phase, float x, float y);

/* Keys: a printable key is its lower-case ASCII character ('a' to 'z', '0' to '9', '+', '-',
 * '='); the keypad's keys are sent as the main keyboard's. A key presses the screen's own
 * control as a finger would (docs/renderer.md lists them); while a text field has the keyboard,
 * keys are the field's (Backspace deletes, Enter submits, Escape gives the keyboard back). */
typedef enum ride_key_code {
    RIDE_KEY_BACKSPACE = 8,
    RIDE_KEY_TAB = 9,
    RIDE_KEY_ENTER = 13,
    RIDE_KEY_ESCAPE = 27,
    RIDE_KEY_LEFT = 0x110000,
    RIDE_KEY_RIGHT,
    RIDE_KEY_UP,
    RIDE_KEY_DOWN,
    RIDE_KEY_F1,
    RIDE_KEY_F2,
    RIDE_KEY_F3,
    RIDE_KEY_F4
} ride_key_code;

/* down: 1 pressed, 0 released; repeat: 1 for the system's auto-repeat of a held key. */
RIDE_API int ride_key(ride_module* m, int key, int down, int repeat);
/* Committed text (what a phone's keyboard or an input method gives) for the text field that has
 * the keyboard; UTF-8. RIDE_ERROR_ORDER when no field has it. */
RIDE_API int ride_text(ride_module* m, const char* utf8);

/* Told when a text field takes the keyboard (active 1, with the field's rectangle in view
 * pixels, origin top left, so the host can keep it above a soft keyboard) and when it is done
 * with it (active 0: Escape, a press elsewhere, the field hidden or gone). Enter submits and the
 * field keeps the keyboard for the next line, as a chat does. Called on the
 * module's thread from inside ride_pointer, ride_key, ride_step or ride_run. */
typedef void (*ride_text_input_callback)(int active, int x, int y, int width, int height, void* user);
RIDE_API void ride_set_text_input_callback(ride_module* m, ride_text_input_callback cb, void* user);

/* ---- Life cycle ----
 *
 * ride_pause when the app goes to the background, ride_resume when it is back. The rider is
 * still on the machine: module time goes on (keep stepping it), the room link and the ride in
 * progress go on, readings still count. The music pauses and resumes where it was; fingers down
 * are cancelled; nothing needs to be drawn. Pausing twice is harmless. */
RIDE_API int ride_pause(ride_module* m);
RIDE_API int ride_resume(ride_module* m);

#ifdef __cplusplus
}
#endif

#endif
