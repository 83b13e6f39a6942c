/* A small host app with SDL2: it owns the window, the GL context and the frame loop, and embeds
 * the module as a full-window view. The mouse is a finger (pointer 0), touches are fingers of
 * their own, keys and committed text go to the module, and a text field of the module opens
 * the system's text input.
 *
 *   sdl-host [--scene CODE] [--gles] [--size WxH] [--telemetry FILE] [--data-dir DIR] [--seed N]
 *            [--web-base-url URL] [--room-server-url URL] [--render-scale S] [--verbose]
 *
 * Exit status: 0 when the module hands the user back or the window is closed, 1 a failure (said
 * on stderr), 2 bad flags. */
#define _XOPEN_SOURCE 700   /* mkdtemp */

#include "host_session.h"

#include <ride/ride_module.h>

#include <SDL.h>

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct options {
    const char* scene;
    int gles;
    int width, height;
    const char* telemetry;
    const char* data_dir;
    unsigned long long seed;
    const char* web_base_url;
    const char* room_server_url;
    float render_scale;
    int verbose;
} options;

static const char usage[] =
    "usage: sdl-host [--scene CODE] [--gles] [--size WxH] [--telemetry FILE] [--data-dir DIR] [--seed N]\n"
    "                [--web-base-url URL] [--room-server-url URL] [--render-scale S] [--verbose]\n";

/* Everything the event handlers need. */
typedef struct app {
    options o;
    SDL_Window* window;
    SDL_GLContext gl;
    ride_module* module;
    host_session session;
    int drawable_width, drawable_height;
    float scale;          /* drawable pixels per window point (2 on a high-density screen) */
    int mouse_down;
    int paused;
    int minimised;
    int text_input;       /* a text field of the module has the keyboard */
    int vsync;            /* the swap waits for the display; else the loop paces itself */
} app;

/* ---- flags ---- */

static int bad(const char* flag, const char* value, const char* what) {
    fprintf(stderr, "sdl-host: %s%s%s: %s\n%s", flag, value ? " " : "", value ? value : "", what, usage);
    return -1;
}

static int parse_options(int argc, char** argv, options* o) {
    memset(o, 0, sizeof *o);
    o->scene = "2";
    o->width = 1280;
    o->height = 720;
    for (int i = 1; i < argc; ++i) {
        const char* flag = argv[i];
        if (strcmp(flag, "--help") == 0 || strcmp(flag, "-h") == 0) { fputs(usage, stdout); return 1; }
        if (strcmp(flag, "--gles") == 0) { o->gles = 1; continue; }
        if (strcmp(flag, "--verbose") == 0) { o->verbose = 1; continue; }
        static const char* const valued[] = {"--scene", "--size", "--telemetry", "--data-dir", "--seed", "--web-base-url",
                                             "--room-server-url", "--render-scale"};
        int known = 0;
        for (size_t k = 0; k < sizeof valued / sizeof valued[0]; ++k) known |= strcmp(flag, valued[k]) == 0;
        if (!known) return bad(flag, NULL, "is no flag");
        if (i + 1 >= argc) return bad(flag, NULL, "needs a value");
        const char* v = argv[++i];
        char* end = NULL;
        if (strcmp(flag, "--scene") == 0) {
            long code = strtol(v, &end, 10);
            if (end == v || *end != '\0' || code < 1 || code > 17) return bad(flag, v, "a scene code is 1 to 17");
            o->scene = v;
        } else if (strcmp(flag, "--size") == 0) {
            long w = strtol(v, &end, 10), h = 0;
            if (end != v && *end == 'x') {
                const char* hs = end + 1;
                h = strtol(hs, &end, 10);
                if (end == hs) h = 0;
            }
            if (!end || *end != '\0' || w < 1 || h < 1 || w > 8192 || h > 8192) return bad(flag, v, "WxH, each 1 to 8192");
            o->width = (int)w;
            o->height = (int)h;
        } else if (strcmp(flag, "--telemetry") == 0) {
            o->telemetry = v;
        } else if (strcmp(flag, "--data-dir") == 0) {
            o->data_dir = v;
        } else if (strcmp(flag, "--seed") == 0) {
            errno = 0;
            o->seed = strtoull(v, &end, 10);
            if (end == v || *end != '\0' || errno == ERANGE || v[0] == '-') return bad(flag, v, "a whole number");
        } else if (strcmp(flag, "--web-base-url") == 0) {
            o->web_base_url = v;
        } else if (strcmp(flag, "--room-server-url") == 0) {
            o->room_server_url = v;
        } else if (strcmp(flag, "--render-scale") == 0) {
            double s = strtod(v, &end);
            if (end == v || *end != '\0' || !(s >= 0.25 && s <= 1)) return bad(flag, v, "0.25 to 1");
            o->render_scale = (float)s;
        }
    }
    return 0;
}

/* ---- the module's calls, checked ---- */

static void say_failure(app* a, const char* what, int rc) {
    fprintf(stderr, "sdl-host: %s failed (%d): %s\n", what, rc, ride_last_error(a->module));
}

/* The module answers with texts of its own: take them after every call that may raise one. */
static int answered(app* a) { return host_session_answer(&a->session); }

static void resize(app* a) {
    int ww, wh;
    SDL_GetWindowSize(a->window, &ww, &wh);
    SDL_GL_GetDrawableSize(a->window, &a->drawable_width, &a->drawable_height);
    a->scale = ww > 0 ? (float)a->drawable_width / (float)ww : 1;
    int rc = ride_view_set_size(a->module, a->drawable_width, a->drawable_height, a->scale);
    if (rc != RIDE_OK) say_failure(a, "ride_view_set_size", rc);
}

static void pointer(app* a, long long id, int phase, float x, float y) {
    int rc = ride_pointer(a->module, id, phase, x, y);
    if (rc != RIDE_OK) say_failure(a, "ride_pointer", rc);   /* an eleventh finger, say: the rest goes on */
}

static void pause_module(app* a) {
    if (a->paused) return;
    a->paused = 1;
    int rc = ride_pause(a->module);
    if (rc != RIDE_OK) say_failure(a, "ride_pause", rc);
    a->mouse_down = 0;   /* the module cancels the fingers that were down */
}

static void resume_module(app* a) {
    if (!a->paused) return;
    a->paused = 0;
    int rc = ride_resume(a->module);
    if (rc != RIDE_OK) say_failure(a, "ride_resume", rc);
}

/* SDL's key codes are the characters of the printable keys already ('a' to 'z', '0' to '9').
 * 0: a key the module has no use for. */
static int module_key(SDL_Keycode k) {
    if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) return (int)k;
    switch (k) {
    case SDLK_PLUS: case SDLK_KP_PLUS: return '+';
    case SDLK_MINUS: case SDLK_KP_MINUS: return '-';
    case SDLK_EQUALS: case SDLK_KP_EQUALS: return '=';
    case SDLK_KP_0: return '0';
    case SDLK_KP_1: case SDLK_KP_2: case SDLK_KP_3: case SDLK_KP_4: case SDLK_KP_5:
    case SDLK_KP_6: case SDLK_KP_7: case SDLK_KP_8: case SDLK_KP_9: return '1' + (int)(k - SDLK_KP_1);
    case SDLK_BACKSPACE: return RIDE_KEY_BACKSPACE;
    case SDLK_TAB: return RIDE_KEY_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return RIDE_KEY_ENTER;
    case SDLK_ESCAPE: return RIDE_KEY_ESCAPE;
    case SDLK_LEFT: return RIDE_KEY_LEFT;
    case SDLK_RIGHT: return RIDE_KEY_RIGHT;
    case SDLK_UP: return RIDE_KEY_UP;
    case SDLK_DOWN: return RIDE_KEY_DOWN;
    case SDLK_F1: return RIDE_KEY_F1;
    case SDLK_F2: return RIDE_KEY_F2;
    case SDLK_F3: return RIDE_KEY_F3;
    case SDLK_F4: return RIDE_KEY_F4;
    default: return 0;
    }
}

static void key(app* a, const SDL_KeyboardEvent* e) {
    if (e->keysym.sym == SDLK_F11) {   /* full screen is the window's business, not the module's */
        if (e->state == SDL_PRESSED && !e->repeat) {
            int full = (SDL_GetWindowFlags(a->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(a->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        return;
    }
    int k = module_key(e->keysym.sym);
    if (!k) return;
    /* While a field has the keyboard its characters come as SDL_TEXTINPUT (composed, in any
     * layout); only the editing keys go as keys. */
    if (a->text_input && k < 128 && k >= ' ') return;
    int rc = ride_key(a->module, k, e->state == SDL_PRESSED, e->repeat != 0);
    if (rc != RIDE_OK) say_failure(a, "ride_key", rc);
}

/* Called by the module, from inside ride_pointer, ride_key or ride_step. */
static void on_text_input(int active, int x, int y, int width, int height, void* user) {
    app* a = user;
    a->text_input = active;
    if (a->o.verbose) printf("text field %s (%d,%d %dx%d)\n", active ? "takes the keyboard" : "is done", x, y, width, height);
    if (!active) {
        SDL_StopTextInput();
        return;
    }
    /* View pixels to window points, so a soft keyboard or an input method's box keeps clear
     * of the field. */
    float s = a->scale > 0 ? a->scale : 1;
    SDL_Rect r = {(int)((float)x / s), (int)((float)y / s), (int)ceilf((float)width / s), (int)ceilf((float)height / s)};
    SDL_SetTextInputRect(&r);
    SDL_StartTextInput();
}

static int handle(app* a, const SDL_Event* e, int* running) {
    switch (e->type) {
    case SDL_QUIT:
        *running = 0;
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        /* The ride goes on (keep stepping); only the music stops and fingers are let go. A
         * platform that takes the GL context away meanwhile wants ride_renderer_abandon here
         * and ride_renderer_create in the new context on the way back. */
        pause_module(a);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        resume_module(a);
        break;
    case SDL_WINDOWEVENT:
        switch (e->window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: resize(a); break;
        case SDL_WINDOWEVENT_MINIMIZED: a->minimised = 1; pause_module(a); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: a->minimised = 0; resume_module(a); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            /* A button released outside the window never comes back: let go of it. */
            if (a->mouse_down) { a->mouse_down = 0; pointer(a, 0, RIDE_POINTER_CANCEL, 0, 0); }
            break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e->button.which == SDL_TOUCH_MOUSEID || e->button.button != SDL_BUTTON_LEFT) break;
        if ((e->type == SDL_MOUSEBUTTONDOWN) == (a->mouse_down != 0)) break;
        a->mouse_down = e->type == SDL_MOUSEBUTTONDOWN;
        pointer(a, 0, a->mouse_down ? RIDE_POINTER_DOWN : RIDE_POINTER_UP, (float)e->button.x * a->scale, (float)e->button.y * a->scale);
        break;
    case SDL_MOUSEMOTION:
        if (e->motion.which == SDL_TOUCH_MOUSEID || !a->mouse_down) break;
        pointer(a, 0, RIDE_POINTER_MOVE, (float)e->motion.x * a->scale, (float)e->motion.y * a->scale);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e->tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        /* Fingers come normalised to the window; their ids follow the mouse's 0. */
        int phase = e->type == SDL_FINGERDOWN ? RIDE_POINTER_DOWN : e->type == SDL_FINGERUP ? RIDE_POINTER_UP : RIDE_POINTER_MOVE;
        pointer(a, (long long)e->tfinger.fingerId + 1, phase, e->tfinger.x * (float)a->drawable_width,
                e->tfinger.y * (float)a->drawable_height);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key(a, &e->key);
        break;
    case SDL_TEXTINPUT: {
        int rc = ride_text(a->module, e->text.text);
        /* The field may have let go of the keyboard in the same batch of events. */
        if (rc != RIDE_OK && rc != RIDE_ERROR_ORDER) say_failure(a, "ride_text", rc);
        break;
    }
    default:
        break;
    }
    return answered(a);
}

/* ---- set-up ---- */

static int open_window(app* a) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");   /* touches are fingers, not a mouse too */
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "sdl-host: SDL_Init: %s\n", SDL_GetError());
        return -1;
    }
    if (a->o.gles) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    /* The module's 3D pass has its own depth buffer: the window needs none. */
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    a->window = SDL_CreateWindow("ride", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, a->o.width, a->o.height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!a->window) {
        fprintf(stderr, "sdl-host: SDL_CreateWindow: %s\n", SDL_GetError());
        return -1;
    }
    a->gl = SDL_GL_CreateContext(a->window);
    if (!a->gl) {
        fprintf(stderr, "sdl-host: no %s context: %s\n", a->o.gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core", SDL_GetError());
        return -1;
    }
    a->vsync = SDL_GL_SetSwapInterval(1) == 0;
    if (!a->vsync && a->o.verbose) printf("no vsync (%s): the loop paces itself at 60 frames a second\n", SDL_GetError());
    SDL_StopTextInput();   /* on until a field of the module asks for it */
    return 0;
}

/* SDL gives its functions as void*; ISO C has no cast from that to a function pointer, a union
 * has. */
static ride_gl_proc sdl_get_proc_address(void* user, const char* name) {
    union { void* p; ride_gl_proc fn; } u;
    (void)user;
    u.p = SDL_GL_GetProcAddress(name);
    return u.fn;
}

static int open_module(app* a, const char* data_dir) {
    ride_settings s;
    ride_settings_init(&s);
    s.data_dir = data_dir;
    s.seed = a->o.seed;
    s.web_base_url = a->o.web_base_url;
    s.room_server_url = a->o.room_server_url;
    a->module = ride_create(&s);
    if (!a->module) {
        fprintf(stderr, "sdl-host: ride_create failed: %s\n", ride_create_error());
        return -1;
    }
    /* The avatars are served beside the web service, at its origin. */
    char origin[512];
    const char* url = a->o.web_base_url ? a->o.web_base_url : "http://127.0.0.1:8080";
    const char* scheme = strstr(url, "://");
    const char* slash = strchr(scheme ? scheme + 3 : url, '/');
    snprintf(origin, sizeof origin, "%.*s", slash ? (int)(slash - url) : (int)strlen(url), url);
    host_session_attach(&a->session, a->module, a->o.scene, origin);
    ride_set_text_input_callback(a->module, on_text_input, a);
    resize(a);

    ride_renderer_settings rs;
    ride_renderer_settings_init(&rs);
    rs.api = a->o.gles ? RIDE_GL_ES_3_0 : RIDE_GL_CORE_3_3;
    rs.get_proc_address = sdl_get_proc_address;
    rs.render_scale = a->o.render_scale;
    int rc = ride_renderer_create(a->module, &rs);
    if (rc != RIDE_OK) {
        say_failure(a, "ride_renderer_create", rc);
        return -1;
    }
    return host_session_start(&a->session);
}

/* ---- the frame loop ---- */

static int frame_loop(app* a) {
    const double frequency = (double)SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    int running = 1;
    while (running) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (handle(a, &e, &running) != 0) return -1;
        /* Module time follows the wall clock: a ride is real time, and readings keep coming while
         * the view is away. ride_step keeps a remainder shorter than a frame for the next call. */
        const Uint64 now = SDL_GetPerformanceCounter();
        ride_step(a->module, (double)(now - last) / frequency);
        last = now;
        if (answered(a) != 0) return -1;
        if (a->session.back_to_app) {
            if (a->o.verbose) printf("the module handed the user back\n");
            break;
        }
        if (!a->minimised) {
            int rc = ride_renderer_draw(a->module, 0, a->drawable_width, a->drawable_height, 0);
            if (rc == RIDE_ERROR_GL) say_failure(a, "ride_renderer_draw", rc);   /* the next frame tries again */
            else if (rc != RIDE_OK) { say_failure(a, "ride_renderer_draw", rc); return -1; }
            SDL_GL_SwapWindow(a->window);
        }
        /* Nothing to wait on (minimised, or a swap that does not wait for the display): sleep
         * out the rest of a 60th of a second rather than spin. */
        if (a->minimised || !a->vsync) {
            const double spent = (double)(SDL_GetPerformanceCounter() - now) / frequency;
            if (spent < 1.0 / 60) SDL_Delay((Uint32)((1.0 / 60 - spent) * 1000));
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    app a;
    memset(&a, 0, sizeof a);
    setvbuf(stdout, NULL, _IOLBF, 0);   /* each line as it comes, into a pipe or a file too */
    int parsed = parse_options(argc, argv, &a.o);
    if (parsed != 0) return parsed > 0 ? 0 : 2;
    a.session.verbose = a.o.verbose;
    char error[512];
    if (a.o.telemetry && host_load_telemetry(&a.session, a.o.telemetry, error, sizeof error) != 0) {
        fprintf(stderr, "sdl-host: --telemetry %s\n%s", error, usage);
        return 2;
    }
    char temp_dir[4096] = "";
    const char* data_dir = a.o.data_dir;
    if (!data_dir) {
        /* A host app has a folder of its own for the module; this one makes a fresh one. */
        const char* tmp = getenv("TMPDIR");
        snprintf(temp_dir, sizeof temp_dir, "%s/sdl-host-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!mkdtemp(temp_dir)) {
            fprintf(stderr, "sdl-host: no data folder could be made in %s: %s\n", tmp && *tmp ? tmp : "/tmp", strerror(errno));
            host_session_free(&a.session);
            return 1;
        }
        data_dir = temp_dir;
        printf("sdl-host: the module's data folder is %s\n", data_dir);
    }

    int status = 1;
    if (open_window(&a) == 0 && open_module(&a, data_dir) == 0 && frame_loop(&a) == 0) status = 0;

    if (a.module) {
        /* With the context still current: the renderer deletes its GL objects in it. */
        int rc = ride_renderer_release(a.module);
        if (rc != RIDE_OK && rc != RIDE_ERROR_ORDER) say_failure(&a, "ride_renderer_release", rc);
        ride_destroy(a.module);
    }
    host_session_free(&a.session);
    if (a.gl) SDL_GL_DeleteContext(a.gl);
    if (a.window) SDL_DestroyWindow(a.window);
    SDL_Quit();
    return status;
}
