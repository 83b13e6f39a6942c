/* Embedding the ride module from any language with a C FFI.
 *
 * One module at a time per process: its session records are process-wide. Every function
 * must be called from the thread that created the module (the module's main thread), except
 * ride_stop, which any thread may call to end ride_run. */
#ifndef RIDE_MODULE_H
#define RIDE_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ride_module ride_module;

/* Deployment values; NULL fields keep their defaults (which point at the local reference backend). */
typedef struct ride_settings {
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

void ride_settings_init(ride_settings* s);
/* NULL when a module already exists in this process. The module opens on its loading screen. */
ride_module* ride_create(const ride_settings* s);
void ride_set_host_callback(ride_module* m, ride_host_callback cb, void* user);
/* A host call: object (for example "AppToOrvo"), operation, one text argument (may be NULL or
 * empty). Returns 0 when delivered, -1 when there is no such object or operation. */
int ride_call(ride_module* m, const char* object, const char* operation, const char* text);
/* Runs frames covering `seconds` of module time at once (no sleeping), at most six hours a call.
 * Frames are whole: a remainder shorter than a frame is carried to the next call. */
void ride_step(ride_module* m, double seconds);
/* Runs the frame loop paced by the wall clock until ride_stop. */
void ride_run(ride_module* m);
void ride_stop(ride_module* m);
/* Module time in seconds. */
double ride_time(const ride_module* m);
void ride_destroy(ride_module* m);

#ifdef __cplusplus
}
#endif

#endif
