#pragma once
// The window: draws the module's world after every frame, over the whole window at whatever
// size the user or the display gives it, and turns mouse and keyboard into pointer events and
// host calls. F11 switches full screen.
#include "app/window_options.hpp"

#include <memory>

namespace host { class Runtime; }

namespace app {

class WindowHost {
public:
    virtual ~WindowHost() = default;
};

// Opens the window and hooks it to the runtime's frames; nullptr (with a message on stderr)
// when no display or GL context can be had.
std::unique_ptr<WindowHost> attachWindow(host::Runtime& rt, const WindowOptions& opts);

} // namespace app
