// The window part of `ride-window`: linked in.
#include "app/window_part.hpp"

namespace app {

bool bringWindowPart(char**) { return true; }

std::unique_ptr<WindowHost> openWindow(host::Runtime& rt, const WindowOptions& opts) { return attachWindow(rt, opts); }

} // namespace app
