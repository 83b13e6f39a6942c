/* A host with no window at all: opens a scene as a host app would, runs it in virtual time
 * (frames of 1/60 s, as fast as they go), draws the last frame through EGL into a framebuffer
 * of its own and writes it as a PNG.
 *
 *   offscreen-host --scene CODE --seconds S --size WxH --out FILE.png [--gles] [--telemetry FILE]
 *                  [--view-size WxH] [--density D] [--safe-area L,T,R,B] [--tap X,Y@T]...
 *                  [--data-dir DIR] [--seed N] [--web-base-url URL] [--room-server-url URL]
 *                  [--render-scale S] [--bench-frames N] [--verbose]
 *
 * Exit status: 0 done, 1 a failure (said on stderr), 2 bad flags. */
#define _XOPEN_SOURCE 700   /* mkdtemp, nftw, clock_gettime */

#include "egl_context.h"
#include "host_session.h"
#include "offscreen_target.h"
#include "png_write.h"

#include <ride/ride_module.h>

#include <errno.h>
#include <ftw.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Size of the taps array inside options; parse_options refuses the 65th --tap instead of writing
   past it. */
#define MAX_TAPS 64
#define BENCH_WARMUP_FRAMES 30   /* drawn before the measured ones, so every mesh and texture is made */
/* Both the step given to the module and the unit that turns --seconds into a frame count, so 10
   seconds are 600 frames. */
#define FRAME_SECONDS (1.0 / 60)

/* One press and release at a single point, filled by parse_tap and marked done by run_taps. */
typedef struct tap {
    float x, y;   /* view pixels, origin top left */
    double at;    /* module time */
    int done;
    const char* text;   /* as given, for messages */
} tap;

/* Starts zeroed, so 0 or NULL stands for a flag that was not given. The strings point into argv,
   except data_dir, which main may point at its own temp_dir buffer. */
typedef struct options {
    const char* scene;
    double seconds;
    int width, height;            /* the framebuffer */
    int view_width, view_height;  /* the view; the framebuffer's size unless given */
    float density;
    int safe_area[4];
    int has_safe_area;
    int gles;
    const char* telemetry;
    const char* out;
    const char* data_dir;
    unsigned long long seed;
    const char* web_base_url;
    const char* room_server_url;
    float render_scale;
    tap taps[MAX_TAPS];
    int tap_count;
    long bench_frames;
    int verbose;
} options;

static const char usage[] =
    "usage: offscreen-host --scene CODE --seconds S --size WxH --out FILE.png [--gles] [--telemetry FILE]\n"
    "                      [--view-size WxH] [--density D] [--safe-area L,T,R,B] [--tap X,Y@T]...\n"
    "                      [--data-dir DIR] [--seed N] [--web-base-url URL] [--room-server-url URL]\n"
    "                      [--render-scale S] [--bench-frames N] [--verbose]\n";

/* ---- flags ---- */

static int bad(const char* flag, const char* value, const char* what) {
    /* A NULL value leaves out the space and the value, giving "--foo: is no flag". The -1 travels
       through parse_options and becomes exit status 2. */
    fprintf(stderr, "offscreen-host: %s%s%s: %s\n%s", flag, value ? " " : "", value ? value : "", what, usage);
    return -1;
}

/* Takes the whole string or nothing: an empty string, trailing characters, a number too large for
   long or one outside lo..hi gives -1 and leaves *out untouched. */
static int parse_long(const char* s, long lo, long hi, long* out) {
    char* end = NULL;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno == ERANGE || v < lo || v > hi) return -1;
    *out = v;
    return 0;
}

/* strtod also reads "nan" and "inf", and gives infinity on overflow; isfinite refuses them all, so
   the range checks of the callers deal with finite numbers. */
static int parse_double(const char* s, double* out) {
    char* end = NULL;
    double v = strtod(s, &end);
    if (end == s || *end != '\0' || !isfinite(v)) return -1;
    *out = v;
    return 0;
}

/* "WxH", each 1 to 8192: no screen is larger, and a GL may refuse more. */
static int parse_size(const char* s, int* w, int* h) {
    char buf[64];
    if (strlen(s) >= sizeof buf) return -1;
    /* The copy is needed because the text is cut at the 'x' in place, and s belongs to argv.
       "1280x720" becomes "1280" and "720", and parse_long then refuses leftovers such as a second
       'x'. */
    strcpy(buf, s);
    char* x = strchr(buf, 'x');
    if (!x) return -1;
    *x = '\0';
    long a, b;
    if (parse_long(buf, 1, 8192, &a) != 0 || parse_long(x + 1, 1, 8192, &b) != 0) return -1;
    *w = (int)a;
    *h = (int)b;
    return 0;
}

/* "X,Y@T" */
static int parse_tap(const char* s, tap* t) {
    char buf[128];
    if (strlen(s) >= sizeof buf) return -1;
    strcpy(buf, s);
    char* comma = strchr(buf, ',');
    char* at = strchr(buf, '@');
    if (!comma || !at || at < comma) return -1;
    *comma = *at = '\0';
    double x, y, when;
    if (parse_double(buf, &x) != 0 || parse_double(comma + 1, &y) != 0 || parse_double(at + 1, &when) != 0) return -1;
    t->x = (float)x;
    t->y = (float)y;
    t->at = when;
    t->done = 0;
    /* Keeps the argv pointer, not buf, which ends with this call; the later checks in
       parse_options quote it. */
    t->text = s;
    return 0;
}

/* "L,T,R,B", each at least 0. */
static int parse_safe_area(const char* s, int out[4]) {
    char buf[128];
    if (strlen(s) >= sizeof buf) return -1;
    strcpy(buf, s);
    char* p = buf;
    for (int i = 0; i < 4; ++i) {
        /* The fourth piece is not searched for a comma, so a fifth number stays in it: "1,2,3,4,5"
           leaves "4,5", which parse_long refuses. */
        char* comma = i < 3 ? strchr(p, ',') : NULL;
        if (i < 3 && !comma) return -1;
        if (comma) *comma = '\0';
        long v;
        if (parse_long(p, 0, 16384, &v) != 0) return -1;
        out[i] = (int)v;
        p = comma ? comma + 1 : p;
    }
    return 0;
}

/* 0 to run, 1 after --help, -1 after saying what is wrong. */
static int parse_options(int argc, char** argv, options* o) {
    /* Reads the flags first and checks how they fit together afterwards, so their order on the
       command line does not matter. A flag given twice keeps its last value, except --tap, which
       adds one more. */
    memset(o, 0, sizeof *o);
    o->density = 1;
    for (int i = 1; i < argc; ++i) {
        const char* flag = argv[i];
        if (strcmp(flag, "--help") == 0 || strcmp(flag, "-h") == 0) {
            fputs(usage, stdout);
            return 1;
        }
        if (strcmp(flag, "--gles") == 0) { o->gles = 1; continue; }
        if (strcmp(flag, "--verbose") == 0) { o->verbose = 1; continue; }
        static const char* const valued[] = {"--scene", "--seconds", "--size", "--view-size", "--density", "--safe-area", "--tap",
                                             "--telemetry", "--out", "--data-dir", "--seed", "--web-base-url",
                                             "--room-server-url", "--render-scale", "--bench-frames"};
        /* Looked up before a value is asked for, so a misspelt flag at the very end is reported as
           unknown, not as lacking its value. A new flag with a value needs an entry here and a
           branch below. */
        int known = 0;
        for (size_t k = 0; k < sizeof valued / sizeof valued[0]; ++k) known |= strcmp(flag, valued[k]) == 0;
        if (!known) return bad(flag, NULL, "is no flag");
        if (i + 1 >= argc) return bad(flag, NULL, "needs a value");
        const char* v = argv[++i];
        long n;
        double d;
        if (strcmp(flag, "--scene") == 0) {
            if (parse_long(v, 1, 17, &n) != 0) return bad(flag, v, "a scene code is 1 to 17");
            /* The text is kept as given, since the session answers the module with a string; the
               parsed number serves the range check alone. */
            o->scene = v;
        } else if (strcmp(flag, "--seconds") == 0) {
            /* 21600 seconds are 1,296,000 frames, which fits any long. */
            if (parse_double(v, &d) != 0 || !(d > 0) || d > 21600) return bad(flag, v, "module seconds above 0, at most 21600");
            o->seconds = d;
        } else if (strcmp(flag, "--size") == 0) {
            if (parse_size(v, &o->width, &o->height) != 0) return bad(flag, v, "WxH, each 1 to 8192");
        } else if (strcmp(flag, "--view-size") == 0) {
            if (parse_size(v, &o->view_width, &o->view_height) != 0) return bad(flag, v, "WxH, each 1 to 8192");
        } else if (strcmp(flag, "--density") == 0) {
            if (parse_double(v, &d) != 0 || !(d > 0) || d > 16) return bad(flag, v, "pixels per density-independent pixel, above 0");
            o->density = (float)d;
        } else if (strcmp(flag, "--safe-area") == 0) {
            if (parse_safe_area(v, o->safe_area) != 0) return bad(flag, v, "L,T,R,B in view pixels, each 0 or more");
            o->has_safe_area = 1;
        } else if (strcmp(flag, "--tap") == 0) {
            if (o->tap_count == MAX_TAPS) return bad(flag, v, "too many taps");
            if (parse_tap(v, &o->taps[o->tap_count]) != 0) return bad(flag, v, "X,Y@T: view pixels and module seconds");
            ++o->tap_count;
        } else if (strcmp(flag, "--telemetry") == 0) {
            o->telemetry = v;
        } else if (strcmp(flag, "--out") == 0) {
            o->out = v;
        } else if (strcmp(flag, "--data-dir") == 0) {
            o->data_dir = v;
        } else if (strcmp(flag, "--seed") == 0) {
            char* end = NULL;
            errno = 0;
            unsigned long long seed = strtoull(v, &end, 10);
            /* strtoull takes a minus sign and wraps the number around, "-1" becoming the largest
               value, so the sign is refused separately. */
            if (end == v || *end != '\0' || errno == ERANGE || v[0] == '-') return bad(flag, v, "a whole number");
            o->seed = seed;
        } else if (strcmp(flag, "--web-base-url") == 0) {
            o->web_base_url = v;
        } else if (strcmp(flag, "--room-server-url") == 0) {
            o->room_server_url = v;
        } else if (strcmp(flag, "--render-scale") == 0) {
            if (parse_double(v, &d) != 0 || d < 0.25 || d > 1) return bad(flag, v, "0.25 to 1");
            o->render_scale = (float)d;
        } else if (strcmp(flag, "--bench-frames") == 0) {
            if (parse_long(v, 1, 1000000, &n) != 0) return bad(flag, v, "a number of frames, 1 or more");
            o->bench_frames = n;
        }
    }
    /* From here on the flags are checked against each other. parse_size accepts nothing below 1,
       so a width of 0 means that --size, or further down --view-size, was not given. */
    if (!o->scene) return bad("--scene", NULL, "is needed");
    if (!(o->seconds > 0)) return bad("--seconds", NULL, "is needed");
    if (!o->width) return bad("--size", NULL, "is needed");
    if (!o->out) return bad("--out", NULL, "is needed");
    if (!o->view_width) {
        o->view_width = o->width;
        o->view_height = o->height;
    }
    /* Something must remain between opposite insets: with a view 1280 wide, 640 left and 640 right
       are refused, 640 and 639 pass. An inset is at most 16384, so the sums cannot overflow. */
    if (o->has_safe_area && (o->safe_area[0] + o->safe_area[2] >= o->view_width || o->safe_area[1] + o->safe_area[3] >= o->view_height))
        return bad("--safe-area", NULL, "leaves nothing of the view");
    /* Checked after the loop because --view-size and --seconds may follow --tap. The right and
       bottom edges are outside: in a view 1280 wide, x ends below 1280. */
    for (int i = 0; i < o->tap_count; ++i) {
        const tap* t = &o->taps[i];
        if (t->x < 0 || t->y < 0 || t->x >= (float)o->view_width || t->y >= (float)o->view_height)
            return bad("--tap", t->text, "a tap must land inside the view");
        if (t->at < 0 || t->at > o->seconds) return bad("--tap", t->text, "a tap's time must fall within --seconds");
    }
    /* The same rounding as in ride(), and it must stay the same: this check keeps drawn_from there
       from going below 0. With 2 seconds, 120 frames, --bench-frames may be 90 at most. The
       message spells out the 30 of BENCH_WARMUP_FRAMES. */
    long frames = (long)llround(o->seconds / FRAME_SECONDS);
    if (o->bench_frames && o->bench_frames + BENCH_WARMUP_FRAMES > frames)
        return bad("--bench-frames", NULL, "--seconds must cover those frames and the 30 drawn before them");
    return 0;
}

/* ---- the run ---- */

static double cpu_ms(void) {
    /* Processor time of the whole process, all threads together, so a GL that draws on worker
       threads is counted in full and the figure can exceed the wall time. */
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static double wall_ms(void) {
    struct timespec t;
    /* A clock that setting the system's time does not move, so a difference of two readings is a
       real duration. */
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int remove_entry(const char* path, const struct stat* st, int kind, struct FTW* ftw) {
    (void)st;
    (void)kind;
    (void)ftw;
    /* remove deletes files and empty directories alike. A failure returns nonzero, which makes
       nftw stop the walk there. */
    return remove(path);
}

static void on_text_input(int active, int x, int y, int width, int height, void* user) {
    /* user is the options struct in main, which outlives the module. */
    const options* o = user;
    if (o->verbose) printf("text field %s (%d,%d %dx%d); this host has no keyboard\n", active ? "takes the keyboard" : "is done", x, y, width, height);
}

/* Returns -1 so that a caller can report and fail in one statement. The message is read from the
   module, so this must run before ride_destroy. */
static int module_failed(ride_module* m, const char* what, int rc) {
    fprintf(stderr, "offscreen-host: %s failed (%d): %s\n", what, rc, ride_last_error(m));
    return -1;
}

/* The taps due by now: how many, or -1 after saying why. */
static int run_taps(ride_module* m, host_session* h, options* o) {
    int ran = 0;
    for (int i = 0; i < o->tap_count; ++i) {
        tap* t = &o->taps[i];
        /* Module time is a sum of steps of 1/60 s and may fall a hair short of the time asked for;
           the tolerance keeps such a tap from slipping to the next frame. */
        if (t->done || t->at > ride_time(m) + 1e-9) continue;
        /* Marked before it is sent, so the later calls, one a frame and one after the loop, pass
           over it. */
        t->done = 1;
        int rc = ride_pointer(m, 0, RIDE_POINTER_DOWN, t->x, t->y);
        if (rc != RIDE_OK) return module_failed(m, "ride_pointer (down)", rc);
        /* Answered between down and up as well, because the session wants its turn after each
           ride_pointer call, and the press alone may raise texts. */
        if (host_session_answer(h) != 0) return -1;
        rc = ride_pointer(m, 0, RIDE_POINTER_UP, t->x, t->y);
        if (rc != RIDE_OK) return module_failed(m, "ride_pointer (up)", rc);
        if (o->verbose) printf("%9.3f s  tap at %g,%g\n", ride_time(m), (double)t->x, (double)t->y);
        if (host_session_answer(h) != 0) return -1;
        ++ran;
    }
    return ran;
}

static int draw(ride_module* m, const offscreen_target* t) {
    int rc = ride_renderer_draw(m, t->framebuffer, t->width, t->height, 0);
    return rc == RIDE_OK ? 0 : module_failed(m, "ride_renderer_draw", rc);
}

/* Steps the whole run; draws the last frame, or in a benchmark every one of the last frames. */
static int ride(ride_module* m, host_session* h, options* o, const egl_context* c, const offscreen_target* t) {
    const long rounded = (long)llround(o->seconds / FRAME_SECONDS);
    /* A run shorter than half a frame rounds to 0 frames; it still gets one step, so there is a
       state to draw. */
    const long frames = rounded > 0 ? rounded : 1;
    /* With 600 frames and --bench-frames 100, drawing starts at frame 470 and measuring at 500.
       Without a benchmark drawn_from equals frames, so the loop draws nothing and the picture is
       made after it. */
    const long drawn_from = o->bench_frames ? frames - o->bench_frames - BENCH_WARMUP_FRAMES : frames;
    const long measured_from = frames - o->bench_frames;
    double cpu0 = 0, wall0 = 0;
    if (host_session_start(h) != 0) return -1;
    for (long i = 0; i < frames; ++i) {
        /* Taps go in before the step, so the step that follows already sees them. */
        if (run_taps(m, h, o) < 0) return -1;
        ride_step(m, FRAME_SECONDS);
        if (host_session_answer(h) != 0) return -1;
        /* Looked at after the texts are answered, since that is where the session takes them in.
           Leaving here skips drawing in the loop; the state is drawn once below. */
        if (h->back_to_app) {
            if (o->verbose) printf("%9.3f s  the module handed the user back; the run ends here\n", ride_time(m));
            break;
        }
        if (i >= drawn_from) {
            if (i == measured_from) {
                c->gl.Finish();   /* the warm-up's work is not the measured frames' */
                cpu0 = cpu_ms();
                wall0 = wall_ms();
            }
            if (draw(m, t) != 0) return -1;
            c->gl.Flush();   /* as a host handing each frame on would */
        }
    }
    /* Taps at the very end still show in the picture. */
    const int late_taps = run_taps(m, h, o);
    if (late_taps < 0) return -1;
    /* An ordinary run draws its one frame here. So does a benchmark that the module cut short,
       which prints no figures because its frames were not all drawn. */
    if (!o->bench_frames || h->back_to_app) return draw(m, t);
    /* Waits for the GL to complete the measured frames, so work still queued counts towards both
       times. */
    c->gl.Finish();
    printf("offscreen-host: %ld frames at %dx%d (%s): cpu_ms_per_frame %.3f wall_ms_per_frame %.3f\n", o->bench_frames, t->width,
           t->height, c->gles ? "GLES" : "GL", (cpu_ms() - cpu0) / (double)o->bench_frames,
           (wall_ms() - wall0) / (double)o->bench_frames);
    /* The last measured frame is already in the framebuffer; it is drawn again, outside the
       measurement, if a tap came after it. */
    return late_taps > 0 ? draw(m, t) : 0;
}

static int write_picture(const options* o, const egl_context* c, const offscreen_target* t) {
    char error[512];
    unsigned char* pixels = offscreen_target_read(t, &c->gl, error, sizeof error);
    /* The view covers the whole framebuffer and is opaque; the alpha that the screen's
     * translucent panels blend into the framebuffer is no transparency of the picture. */
    if (pixels)
        for (size_t i = 3; i < (size_t)t->width * (size_t)t->height * 4; i += 4) pixels[i] = 255;
    /* Either call that can fail has filled error by now; free accepts the NULL of a failed read. */
    if (!pixels || png_write_rgba_bottom_up(o->out, t->width, t->height, pixels, error, sizeof error) != 0) {
        fprintf(stderr, "offscreen-host: %s\n", error);
        free(pixels);
        return -1;
    }
    free(pixels);
    return 0;
}

/* The avatars are served next to the web service: its address up to the path. */
static void origin_of(const char* url, char* out, size_t size) {
    /* The search for a slash starts after "://", or the scheme's own slashes would end the
       address. The length is counted from the start of url, so the scheme stays in the result;
       without a path the whole url is copied. */
    const char* scheme = strstr(url, "://");
    const char* host = scheme ? scheme + 3 : url;
    const char* slash = strchr(host, '/');
    int n = slash ? (int)(slash - url) : (int)strlen(url);
    snprintf(out, size, "%.*s", n, url);
}

int main(int argc, char** argv) {
    options o;
    setvbuf(stdout, NULL, _IOLBF, 0);   /* each line as it comes, into a pipe or a file too */
    int parsed = parse_options(argc, argv, &o);
    if (parsed != 0) return parsed > 0 ? 0 : 2;

    host_session h;
    memset(&h, 0, sizeof h);
    h.verbose = o.verbose;
    char error[512];
    if (o.telemetry && host_load_telemetry(&h, o.telemetry, error, sizeof error) != 0) {
        fprintf(stderr, "offscreen-host: --telemetry %s\n%s", error, usage);
        return 2;
    }

    /* Stays 1 until the picture is written, so each jump to the clean-up reports a failure. */
    int status = 1;
    char temp_dir[4096] = "";
    egl_context c;
    /* Zero names let offscreen_target_destroy run even when the target was never made. */
    offscreen_target t = {0, 0, 0, 0};
    ride_module* m = NULL;
    int renderer = 0;
    int rc = RIDE_OK;

    if (!o.data_dir) {
        const char* tmp = getenv("TMPDIR");
        /* mkdtemp replaces the six X's in place, so the buffer then holds the real path. An empty
           TMPDIR counts as unset. */
        snprintf(temp_dir, sizeof temp_dir, "%s/offscreen-host-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!mkdtemp(temp_dir)) {
            fprintf(stderr, "offscreen-host: no data folder could be made in %s: %s\n", tmp && *tmp ? tmp : "/tmp", strerror(errno));
            /* Emptied so that the clean-up does not walk a folder that was never made. */
            temp_dir[0] = '\0';
            goto done_nothing;
        }
        o.data_dir = temp_dir;
    }

    if (egl_context_open(&c, o.gles, error, sizeof error) != 0) {
        fprintf(stderr, "offscreen-host: %s\n", error);
        /* Past the done label, because c cannot be relied on when opening it failed. */
        goto done_nothing;
    }
    if (o.verbose)
        printf("EGL %s: %s, %s\n", c.platform, (const char*)c.gl.GetString(GL_RENDERER), (const char*)c.gl.GetString(GL_VERSION));
    if (offscreen_target_create(&t, &c, o.width, o.height, error, sizeof error) != 0) {
        fprintf(stderr, "offscreen-host: %s\n", error);
        goto done;
    }

    ride_settings s;
    ride_settings_init(&s);
    s.data_dir = o.data_dir;
    s.seed = o.seed;
    s.web_base_url = o.web_base_url;
    s.room_server_url = o.room_server_url;
    m = ride_create(&s);
    if (!m) {
        fprintf(stderr, "offscreen-host: ride_create failed: %s\n", ride_create_error());
        goto done;
    }
    char origin[512];
    origin_of(o.web_base_url ? o.web_base_url : "http://127.0.0.1:8080", origin, sizeof origin);
    host_session_attach(&h, m, o.scene, origin);
    ride_set_text_input_callback(m, on_text_input, &o);

    rc = ride_view_set_size(m, o.view_width, o.view_height, o.density);
    if (rc != RIDE_OK) { module_failed(m, "ride_view_set_size", rc); goto done; }
    if (o.has_safe_area) {
        rc = ride_view_set_safe_area(m, o.safe_area[0], o.safe_area[1], o.safe_area[2], o.safe_area[3]);
        if (rc != RIDE_OK) { module_failed(m, "ride_view_set_safe_area", rc); goto done; }
    }

    ride_renderer_settings rs;
    ride_renderer_settings_init(&rs);
    /* Must name the same kind of GL that egl_context_open was asked for. */
    rs.api = o.gles ? RIDE_GL_ES_3_0 : RIDE_GL_CORE_3_3;
    rs.get_proc_address = egl_get_proc_address;
    rs.render_scale = o.render_scale;
    rc = ride_renderer_create(m, &rs);
    if (rc != RIDE_OK) { module_failed(m, "ride_renderer_create", rc); goto done; }
    renderer = 1;

    if (ride(m, &h, &o, &c, &t) != 0) goto done;
    if (write_picture(&o, &c, &t) != 0) goto done;
    status = 0;

done:
    /* Taken down in reverse order: the renderer while the context is still open, then the module,
       then the framebuffer, then the context. A failed release makes the exit status 1 even if the
       picture was written. */
    if (renderer) {
        rc = ride_renderer_release(m);
        if (rc != RIDE_OK) { module_failed(m, "ride_renderer_release", rc); status = 1; }
    }
    if (m) ride_destroy(m);
    if (c.display != EGL_NO_DISPLAY) {
        offscreen_target_destroy(&t, &c.gl);
        egl_context_close(&c);
    }
done_nothing:
    host_session_free(&h);
    /* Removes the folder made above, never one given with --data-dir, and after the module is
       destroyed. FTW_DEPTH visits contents before their folder, which must be empty to go;
       FTW_PHYS removes links themselves rather than following them. */
    if (temp_dir[0]) nftw(temp_dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return status;
}
