/* Embedding the ride module from any language with a C FFI.
 *
 * One module at a time per process: its session records are process-wide. Every function
 * must be called from the thread that created the module (the module's main thread), except
 * ride_stop, which any thread may call to end ride_run. */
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

typedef struct ride_module ride_module;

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
    int fps;                      /* frames per second; 0: 60 */
} ride_settings;

/* Receives every text the module sends to the host. Called on the module's thread, in the middle
 * of the module's own work: a ride_call made from inside the callback is queued and delivered
 * after the module call or frame that raised the callback returns (it then returns 0 once queued,
 * or -1 when 1024 calls wait already). ride_step and ride_run from inside it do nothing; never
 * call ride_destroy from inside it. */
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
/* NULL when a module already exists in this process, or when `s` was not filled by
 * ride_settings_init (its size is unknown). NULL `s`: every default. The module opens on its
 * loading screen. */
RIDE_API ride_module* ride_create(const ride_settings* s);
RIDE_API void ride_set_host_callback(ride_module* m, ride_host_callback cb, void* user);
/* A host call: object (for example "AppToOrvo"), operation, one text argument (may be NULL or
 * empty). Returns 0 when delivered, -1 when there is no such object or operation. */
RIDE_API int ride_call(ride_module* m, const char* object, const char* operation, const char* text);
/* Runs frames covering `seconds` of module time at once (no sleeping), at most six hours a call.
 * Frames are whole: a remainder shorter than a frame is carried to the next call. */
RIDE_API void ride_step(ride_module* m, double seconds);
/* Runs the frame loop paced by the wall clock until ride_stop. */
RIDE_API void ride_run(ride_module* m);
RIDE_API void ride_stop(ride_module* m);
/* Module time in seconds. */
RIDE_API double ride_time(const ride_module* m);
RIDE_API void ride_destroy(ride_module* m);

#ifdef __cplusplus
}
#endif

#endif
