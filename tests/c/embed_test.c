/* A host written in C: embeds the module, answers its request for a ride, takes it back. */
#include "ride/ride_module.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char sent[32][64];
static int nsent = 0;

static void on_text(const char* text, void* user) {
    (void)user;
    if (nsent < 32) snprintf(sent[nsent++], sizeof sent[0], "%s", text);
}

/* Whether this process has mapped a shared library whose name starts with `prefix`. */
static int mapped(const char* prefix) {
    FILE* f = fopen("/proc/self/maps", "r");
    char line[1024];
    int found = 0;
    if (!f) return 0;
    while (!found && fgets(line, sizeof line, f)) {
        const char* slash = strrchr(line, '/');
        if (slash && strncmp(slash + 1, prefix, strlen(prefix)) == 0) found = 1;
    }
    fclose(f);
    return found;
}

#define CHECK(cond) do { if (!(cond)) { fprintf(stderr, "embed_test: failed: %s (line %d)\n", #cond, __LINE__); return 1; } } while (0)

int main(int argc, char** argv) {
    ride_settings s;
    ride_settings_init(&s);
    s.seed = 5;
    s.data_dir = argc > 1 ? argv[1] : "/tmp/ride-embed-test";
    /* The library says which version it is: this header's, which the build's own. */
    {
        char header[32];
        snprintf(header, sizeof header, "%d.%d.%d", RIDE_MODULE_VERSION_MAJOR, RIDE_MODULE_VERSION_MINOR,
                 RIDE_MODULE_VERSION_PATCH);
        CHECK(strcmp(ride_version(), header) == 0);
#ifdef RIDE_PROJECT_VERSION
        CHECK(strcmp(ride_version(), RIDE_PROJECT_VERSION) == 0);
#endif
    }
    ride_module* m = ride_create(&s);
    CHECK(m != NULL);
    CHECK(strcmp(ride_create_error(), "") == 0);
    CHECK(ride_create(&s) == NULL); /* one module per process */
    CHECK(strstr(ride_create_error(), "exists already") != NULL);
    ride_set_host_callback(m, on_text, NULL);

    ride_step(m, 1.4);
    CHECK(nsent == 0);
    ride_step(m, 0.2);
    CHECK(nsent == 1 && strcmp(sent[0], "loadSceneType") == 0);

    CHECK(ride_call(m, "AppToOrvo", "obtainSceneType", "3") == 0);
    CHECK(ride_call(m, "AppToOrvo", "noSuchOperation", "") == -1);
    CHECK(ride_call(m, "Nobody", "obtainSceneType", "3") == -1);
    ride_step(m, 6);
    CHECK(ride_call(m, "AppToOrvo", "tellAppBack", NULL) == 0);
    CHECK(strcmp(sent[nsent - 1], "backToApp") == 0);
    CHECK(ride_time(m) > 7.5);
    /* A module that draws nothing loads no GL, EGL or text library. */
    CHECK(!mapped("libGL") && !mapped("libEGL") && !mapped("libfreetype") && !mapped("libharfbuzz") && !mapped("libfribidi"));

    ride_destroy(m);
    /* The old handle is dead, not dangling: calls on it do nothing, a second destroy too, also
     * once a new module exists. */
    {
        ride_module* old = m;
        ride_destroy(old);
        CHECK(ride_call(old, "AppToOrvo", "tellAppBack", NULL) == -1);
        ride_step(old, 1);
        CHECK(ride_time(old) == 0);
        CHECK(ride_pointer(old, 0, RIDE_POINTER_DOWN, 1, 1) == RIDE_ERROR_ARGUMENT);
        CHECK(strstr(ride_last_error(old), "destroyed") != NULL);
        m = ride_create(&s);
        CHECK(m != NULL && m != old);
        ride_step(m, 1);
        CHECK(ride_call(old, "AppToOrvo", "obtainSceneType", "3") == -1);
        ride_step(old, 5);
        ride_destroy(old);
        CHECK(ride_time(m) > 0.9 && ride_time(m) < 1.1);
        /* A stop asked for before the run ends the run at once. */
        ride_stop(m);
        ride_run(m);
        CHECK(ride_time(m) < 1.1);
        ride_destroy(m);
    }
    /* Frames a second as the command line bounds them. */
    {
        ride_settings fast = s;
        fast.fps = 2000000000;
        CHECK(ride_create(&fast) == NULL);
        CHECK(strstr(ride_create_error(), "fps") != NULL);
        fast.fps = -5;
        CHECK(ride_create(&fast) == NULL);
        fast.fps = 1000;
        m = ride_create(&fast);
        CHECK(m != NULL);
        ride_destroy(m);
    }

    /* Settings without their size were never initialised; an older host's shorter struct and
     * a newer host's longer one both work. */
    {
        ride_settings bad = s;
        bad.size = 0;
        CHECK(ride_create(&bad) == NULL);
        CHECK(strstr(ride_create_error(), "ride_settings_init") != NULL);
        /* A data folder the module cannot write would lose the rides it keeps there. */
        ride_settings unwritable = s;
        unwritable.data_dir = "/proc/no-such-folder";
        CHECK(ride_create(&unwritable) == NULL);
        CHECK(strstr(ride_create_error(), "data folder") != NULL);
        ride_settings older = s;
        older.size = offsetof(ride_settings, fps) + sizeof(int);
        m = ride_create(&older);
        CHECK(m != NULL);
        ride_destroy(m);
        struct { ride_settings s; int later_field; } newer;
        newer.s = s;
        newer.s.size = sizeof newer;
        newer.later_field = 7;
        m = ride_create(&newer.s);
        CHECK(m != NULL);
        ride_destroy(m);
    }
    printf("embed_test: passed\n");
    return 0;
}
