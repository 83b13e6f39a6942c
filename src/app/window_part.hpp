#pragma once
// Where the window comes from. `ride` carries none, so a headless start loads no SDL, GL or
// FreeType: a run that wants a window continues as the sibling executable `ride-window`, the
// same program with the window linked in (docs/architecture.md, "Two executables").
#include "app/window/window_host.hpp"

#include <memory>

namespace host { class Runtime; }

namespace app {

// Called once the flags are read and before the module starts, when the run wants a window.
// `ride` replaces itself by `ride-window` (same arguments, process and standard streams) and
// returns false, having said why on stderr, only when that fails; `ride-window` returns true.
bool bringWindowPart(char** argv);

// The window, hooked to the runtime's frames; nullptr when it cannot be had (said on stderr).
std::unique_ptr<WindowHost> openWindow(host::Runtime& rt, const WindowOptions& opts);

} // namespace app
