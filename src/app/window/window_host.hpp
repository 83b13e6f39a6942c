#pragma once
// The window: draws the module's world after every frame and turns mouse and keyboard into
// pointer events and host calls.
#include <memory>
#include <string>

namespace host { class Runtime; }

namespace app {

struct WindowOptions {
    int width = 1280, height = 720;
    std::string screenshotFile;      // written at screenshotAt seconds of module time
    double screenshotAt = -1;        // < 0: on the first frame
    bool visible = true;
    // Draw after every frame even when frames run faster than the wall clock (benchmarks);
    // otherwise virtual-time runs draw at most about 60 frames per wall-clock second.
    bool drawEveryFrame = false;
    // The 3D pass's resolution as a share of the window's; 0 picks one from the GL renderer
    // (half on software rasterisers).
    float renderScale = 0;
};

class WindowHost {
public:
    virtual ~WindowHost() = default;
};

// Opens the window and hooks it to the runtime's frames; nullptr (with a message on stderr)
// when no display or GL context can be had.
std::unique_ptr<WindowHost> attachWindow(host::Runtime& rt, const WindowOptions& opts);

} // namespace app
