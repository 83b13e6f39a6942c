// The window part of `ride`: the sibling executable `ride-window`, found next to this one
// through /proc/self/exe, never through PATH or argv[0], so nothing outside picks what runs.
#include "app/window_part.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace app {

bool bringWindowPart(char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "ride: cannot find this executable's folder (" << ec.message() << "); running headless\n";
        return false;
    }
    const std::filesystem::path window = self.parent_path() / "ride-window";
    ::execv(window.c_str(), argv);
    std::cerr << "ride: cannot start the window part " << window.string() << " (" << std::strerror(errno)
              << "); running headless\n";
    return false;
}

std::unique_ptr<WindowHost> openWindow(host::Runtime&, const WindowOptions&) { return nullptr; }

} // namespace app
