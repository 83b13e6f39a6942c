/* The host app's side of the module's texts, shared by both example hosts: who the user is,
 * which scene to open when the module asks, the machine's state and its readings.
 *
 * The module's texts arrive through the host callback in the middle of the module's own work;
 * this host only queues them there and answers after the call that raised them returns
 * (host_session_answer), so every answer's result can be checked. */
#ifndef HOST_SESSION_H
#define HOST_SESSION_H

#include <ride/ride_module.h>

#define HOST_TEXT_MAX 256      /* the module's texts are short: "changeDrag@12" */
#define HOST_TEXTS_MAX 64      /* texts waiting for an answer; a frame raises one or two */
#define HOST_LINE_MAX 160      /* a telemetry line */

typedef struct host_reading {
    double at;                  /* seconds after the ride began ("gameBegin") */
    char line[HOST_LINE_MAX];   /* speed,calorie,distance,cadence,heartRate,unitFlag,turns,seconds,dragMode,dragValue */
} host_reading;

typedef struct host_session {
    ride_module* module;
    const char* scene_code;     /* "1" to "17": the answer to "loadSceneType" */
    char user_info[512];        /* "accountId,nickName,avatarUrl" */
    int verbose;                /* say every text and reading on stdout */

    /* The machine's readings: a recorded file's timed lines, or, without one, a steady ride
     * at 20 km/h with a reading each second. Both start at "gameBegin". */
    host_reading* recorded;
    long recorded_count, recorded_next;
    double ride_began;          /* module time of "gameBegin"; < 0 before */
    long readings_sent;
    int drag_level;             /* the machine's resistance, as "changeDrag@N" last set it */

    int scene_sent;
    int back_to_app;            /* the module has handed the user back: the host closes the view */

    char texts[HOST_TEXTS_MAX][HOST_TEXT_MAX];
    int texts_count;
    long texts_dropped;
} host_session;

/* Reads a recording of "<seconds>\t<telemetry line>" lines (blank and '#' lines skipped, times
 * never decreasing). 0, or -1 with the reason in `error`. */
int host_load_telemetry(host_session* h, const char* path, char* error, size_t error_size);

/* Takes the module's texts from now on. `avatar_origin` is where the avatar pictures are served
 * ("http://127.0.0.1:8080"). */
void host_session_attach(host_session* h, ride_module* m, const char* scene_code, const char* avatar_origin);

/* What a host sends as the view opens: the user and the machine's state (connected). 0, or -1
 * after saying why on stderr. */
int host_session_start(host_session* h);

/* After every ride_step, ride_pointer or ride_key: answers the texts the module sent meanwhile
 * and sends the readings due by now. 0, or -1 after saying why on stderr. */
int host_session_answer(host_session* h);

void host_session_free(host_session* h);

#endif
