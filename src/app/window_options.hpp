#pragma once
// What the command line asks of the window. Plain data and its flags, without SDL, so a
// headless start parses them without loading any of the window's libraries.
#include <optional>
#include <string>
#include <string_view>

namespace CLI { class App; }

namespace app {

struct WindowOptions {
    int width = 0, height = 0;       // 0: two thirds of the display, in its shape
    bool fullscreen = false;         // F11 toggles it in the window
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

struct WindowSize { int width = 0, height = 0; };
// "WIDTHxHEIGHT", or a width alone for a 16:9 window; each side 16 to 16384 pixels.
std::optional<WindowSize> parseWindowSize(std::string_view text);

// --window-size, --fullscreen, --render-scale, --screenshot, --screenshot-at.
void addWindowOptions(CLI::App& cli, WindowOptions& win);

} // namespace app
