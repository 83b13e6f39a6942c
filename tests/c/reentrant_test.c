/* A host in C that steps in small slices and answers the module from inside its callback. */
#include "ride/ride_module.h"

#include <stdio.h>
#include <string.h>

static ride_module* module_ = NULL;
static int loadSceneTypes = 0, backToApps = 0, gameBegins = 0, answered = -2;

static void on_text(const char* text, void* user) {
    (void)user;
    if (strcmp(text, "loadSceneType") == 0) ++loadSceneTypes;
    if (strcmp(text, "gameBegin") == 0) ++gameBegins;
    if (strcmp(text, "backToApp") == 0) {
        /* The host answers at once, from inside the callback, with the next ride. */
        if (++backToApps == 1) answered = ride_call(module_, "AppToOrvo", "obtainSceneType", "1");
        ride_step(module_, 5); /* ignored: no frames inside a frame */
        ride_destroy(module_); /* refused: the module is in the middle of its own work */
    }
}

#define CHECK(cond) do { if (!(cond)) { fprintf(stderr, "reentrant_test: failed: %s (line %d)\n", #cond, __LINE__); return 1; } } while (0)

int main(int argc, char** argv) {
    ride_settings s;
    ride_settings_init(&s);
    s.seed = 5;
    s.data_dir = argc > 1 ? argv[1] : "/tmp/ride-reentrant-test";
    module_ = ride_create(&s);
    CHECK(module_ != NULL);
    ride_set_host_callback(module_, on_text, NULL);

    /* 1/200 s is less than a frame: the remainder is carried, so 1.6 s in such steps is 1.6 s. */
    for (int i = 0; i < 320; ++i) ride_step(module_, 1.0 / 200);
    CHECK(ride_time(module_) > 1.59 && ride_time(module_) < 1.61);
    CHECK(loadSceneTypes == 1);

    CHECK(ride_call(module_, "AppToOrvo", "obtainSceneType", "1") == 0);
    ride_step(module_, 20);
    CHECK(gameBegins == 1);
    const double before = ride_time(module_);
    CHECK(ride_call(module_, "AppToOrvo", "tellAppBack", NULL) == 0);
    CHECK(backToApps == 1 && answered == 0);
    CHECK(ride_time(module_) == before); /* the step inside the callback ran nothing */
    /* The code answered inside the callback was taken: the next race begins. */
    ride_step(module_, 20);
    CHECK(gameBegins == 2);

    ride_destroy(module_);
    printf("reentrant_test: passed\n");
    return 0;
}
