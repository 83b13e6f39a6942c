/*
 * Reports on stderr that there is no renderer and returns null, ignoring both arguments.
 */
#include "render/window_host.hpp"

#include <iostream>

namespace render {

std::unique_ptr<WindowHost> attachWindow(host::Runtime&, const WindowOptions&) {
    std::cerr << "ride: this build has no renderer yet; running headless\n";
    return nullptr;
}

} // namespace render
