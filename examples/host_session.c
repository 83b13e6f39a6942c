/*
 * Plays the app's side of a ride: it answers the module's texts and feeds it machine readings,
 * either from a recording or made up at a steady pace. The module's callback only queues texts;
 * `host_session_answer` later works through the queue and then sends every reading that has come
 * due. Readings are timed from the first "gameBegin", so none goes out before it. Load a recording
 * before the ride begins, attach before start, and call the answer function again and again as the
 * module's time moves on.
 */
#include "host_session.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- the recording ---- */

static int load_fail(char* error, size_t size, const char* path, long line, const char* what) {
    if (line > 0) snprintf(error, size, "%s:%ld: %s", path, line, what);
    else snprintf(error, size, "%s: %s", path, what);
    return -1;
}

/* `h` must come with no recording, as the capacity counts from 0 here. After a failure the
   readings taken so far stay in `h`, for `host_session_free` to release. */
int host_load_telemetry(host_session* h, const char* path, char* error, size_t error_size) {
    FILE* f = fopen(path, "rb");
    if (!f) return load_fail(error, error_size, path, 0, strerror(errno));
    char buf[1024];
    long n = 0, capacity = 0;
    double last = 0;
    int rc = 0;
    while (fgets(buf, sizeof buf, f)) {
        ++n;
        size_t len = strlen(buf);
        /* `fgets` stores at most 1023 characters. The rest of a longer line would come back as a
           line of its own, so loading stops here. */
        if (len == sizeof buf - 1 && buf[len - 1] != '\n' && !feof(f)) { rc = load_fail(error, error_size, path, n, "the line is too long"); break; }
        while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = '\0';
        const char* p = buf;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0' || *p == '#') continue;
        /* Only the first tab divides the line; later ones belong to the telemetry. */
        char* tab = strchr(buf, '\t');
        if (!tab) { rc = load_fail(error, error_size, path, n, "expected <seconds><TAB><telemetry line>"); break; }
        *tab = '\0';
        char* end = NULL;
        double at = strtod(buf, &end);
        while (end && (*end == ' ')) ++end;
        /* "1.5 " with its trailing space passes; "abc" and "1.5x" do not. `strtod` also accepts
           "inf" and "nan", which `isfinite` turns away. */
        if (end == buf || !end || *end != '\0' || !isfinite(at) || at < 0) { rc = load_fail(error, error_size, path, n, "the time is not a number of seconds"); break; }
        /* Equal times are allowed. The order matters because sending walks the readings with one
           index and stops at the first that is not yet due. */
        if (at < last) { rc = load_fail(error, error_size, path, n, "the time is earlier than the reading before it"); break; }
        if (strlen(tab + 1) >= HOST_LINE_MAX) { rc = load_fail(error, error_size, path, n, "the telemetry line is too long"); break; }
        if (h->recorded_count == capacity) {
            capacity = capacity ? capacity * 2 : 1024;
            /* Kept apart from `h->recorded` until it is known to have worked: a failed `realloc`
               leaves the old block alive, and its only pointer must not be lost. */
            host_reading* grown = realloc(h->recorded, (size_t)capacity * sizeof *grown);
            if (!grown) { rc = load_fail(error, error_size, path, n, "out of memory"); break; }
            h->recorded = grown;
        }
        host_reading* r = &h->recorded[h->recorded_count++];
        r->at = at;
        snprintf(r->line, sizeof r->line, "%s", tab + 1);
        last = at;
    }
    /* `fgets` gives NULL at the end of the file and on a read error alike; `ferror` tells them
       apart. */
    if (rc == 0 && ferror(f)) rc = load_fail(error, error_size, path, 0, "could not be read");
    if (rc == 0 && h->recorded_count == 0) rc = load_fail(error, error_size, path, 0, "holds no readings");
    fclose(f);
    return rc;
}

/* ---- the module's texts ---- */

/* On the module's thread, inside the module's work: no module call here, only a copy. */
static void on_text(const char* text, void* user) {
    /* A full queue drops the new text and keeps the older ones; the loss is counted here and
       reported by `host_session_answer`. */
    host_session* h = user;
    if (h->texts_count == HOST_TEXTS_MAX) {
        ++h->texts_dropped;
        return;
    }
    snprintf(h->texts[h->texts_count++], HOST_TEXT_MAX, "%s", text);
}

/* Expects a zeroed `h` apart from a loaded recording. The callback keeps the address of `h` and
   `scene_code` is kept as a pointer, so both must outlive their use by the module; the avatar
   origin is copied into `user_info`. A start of -1 means "not begun", as 0 is a valid time. */
void host_session_attach(host_session* h, ride_module* m, const char* scene_code, const char* avatar_origin) {
    h->module = m;
    h->scene_code = scene_code;
    h->ride_began = -1;
    h->drag_level = 10;
    snprintf(h->user_info, sizeof h->user_info, "10001,Ann,%s/avatars/3.jpg", avatar_origin);
    ride_set_host_callback(m, on_text, h);
}

static int call(host_session* h, const char* operation, const char* text) {
    if (ride_call(h->module, "AppToOrvo", operation, text) == 0) return 0;
    fprintf(stderr, "host: AppToOrvo %s %s was not taken: %s\n", operation, text, ride_last_error(h->module));
    return -1;
}

int host_session_start(host_session* h) {
    if (call(h, "obtainUserInfo", h->user_info) != 0) return -1;
    /* This host's machine is already paired: the module hears so before it asks. */
    return call(h, "obtainBleState", "true");
}

/* Texts with no case here count as answered; -1 comes only from a module call that was not taken. */
static int answer(host_session* h, const char* t) {
    if (h->verbose) printf("%9.3f s  module: %s\n", ride_time(h->module), t);
    if (strcmp(t, "loadSceneType") == 0) {
        if (h->scene_sent) return 0;   /* one code a ride: the module ignores later ones */
        h->scene_sent = 1;
        return call(h, "obtainSceneType", h->scene_code);
    }
    if (strcmp(t, "tellMeBleState") == 0 || strcmp(t, "connectToBle") == 0) return call(h, "obtainBleState", "true");
    if (strcmp(t, "gameBegin") == 0) {
        /* Only the first "gameBegin" sets the start, so a repeated one does not shift the readings
           still to come. */
        if (h->ride_began < 0) h->ride_began = ride_time(h->module);
        return 0;
    }
    if (strncmp(t, "changeDrag@", 11) == 0) {
        char* end = NULL;
        long level = strtol(t + 11, &end, 10);
        /* "changeDrag@" and "changeDrag@3x" keep the old level. A number is clamped to 0..100, so
           140 becomes 100, and goes back to the module as the last field of the steady readings. */
        if (end == t + 11 || *end != '\0') {
            fprintf(stderr, "host: %s names no resistance level; the machine keeps %d\n", t, h->drag_level);
            return 0;
        }
        h->drag_level = (int)(level < 0 ? 0 : level > 100 ? 100 : level);
        return 0;
    }
    if (strcmp(t, "backToApp") == 0) h->back_to_app = 1;
    return 0;
}

/* A rider holding 20 km/h: distance, calories and the machine's clock count on. */
static void steady_reading(const host_session* h, long n, char* out, size_t size) {
    /* `n` is the second of the ride: 1800 gives 10.00 km and 200 kcal. */
    double km = 20.0 * (double)n / 3600;
    long kcal = n / 9;   /* about 400 kcal an hour */
    snprintf(out, size, "20.0,%ld,%.2f,68,120,0,0,%ld,14,%d", kcal, km, n, h->drag_level);
}

static int send_reading(host_session* h, const char* line) {
    ++h->readings_sent;
    if (h->verbose) printf("%9.3f s  reading: %s\n", ride_time(h->module), line);
    return call(h, "obtainBleData", line);
}

int host_session_answer(host_session* h) {
    /* Answering can raise more texts (an answer is a module call too): take them until none
     * is left. */
    for (int i = 0; i < h->texts_count; ++i) {
        char t[HOST_TEXT_MAX];
        memcpy(t, h->texts[i], sizeof t);
        if (answer(h, t) != 0) {
            h->texts_count = 0;
            return -1;
        }
    }
    /* Cleared only after the loop, so texts raised by an answer are queued behind the one in hand
       and reached in the same pass. */
    h->texts_count = 0;
    if (h->texts_dropped > 0) {
        fprintf(stderr, "host: %ld texts of the module came faster than this host answers them and were lost\n", h->texts_dropped);
        h->texts_dropped = 0;
    }
    if (h->ride_began < 0) return 0;
    double since = ride_time(h->module) - h->ride_began;
    if (h->recorded) {
        /* Sends everything due since the last call, however many that is. The 1e-9 absorbs
           rounding in the subtraction, which could otherwise hold a reading back until the next
           call. Once a recording runs out, no steady readings follow it. */
        while (h->recorded_next < h->recorded_count && h->recorded[h->recorded_next].at <= since + 1e-9)
            if (send_reading(h, h->recorded[h->recorded_next++].line) != 0) return -1;
        return 0;
    }
    /* One reading for each full second, with the count sent as the clock: with 1 sent and 3.0 s
       gone, readings 2 and 3 go out now. */
    while ((double)(h->readings_sent + 1) <= since + 1e-9) {
        char line[HOST_LINE_MAX];
        steady_reading(h, h->readings_sent + 1, line, sizeof line);
        if (send_reading(h, line) != 0) return -1;
    }
    return 0;
}

/* Frees the recording alone and may be called twice. The module still holds `h` for its callback,
   so `h` itself has to stay. */
void host_session_free(host_session* h) {
    free(h->recorded);
    h->recorded = NULL;
    h->recorded_count = h->recorded_next = 0;
}
