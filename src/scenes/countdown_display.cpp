/*
 * Steps a label through the countdown in a task begun by start(), one text a second.
 */
#include "scenes/countdown_display.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/object.hpp"

namespace scenes {

void CountdownDisplay::start() { startTask(run()); }

engine::Task CountdownDisplay::run() {
    for (const char* t : {"3", "2", "1"}) {
        if (label) label->text = t;
        co_await engine::wait(1);
    }
    if (label) label->text = "GO";
    co_await engine::wait(1);
    // Reached about four seconds after the start, once "GO" has had its own second.
    object().setActive(false);
}

} // namespace scenes
