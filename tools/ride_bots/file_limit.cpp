#include "file_limit.hpp"

#include <cerrno>
#include <cstring>

#include <sys/resource.h>

namespace bots {

std::size_t descriptorsFor(int riders, int loops) {
    return static_cast<std::size_t>(riders) + 8 * static_cast<std::size_t>(loops) + 32;
}

std::optional<std::string> raiseFileLimit(std::size_t needed) {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return std::string("cannot read the file limit: ") + std::strerror(errno);
    if (lim.rlim_cur < lim.rlim_max) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < needed)
        return "needs " + std::to_string(needed) + " file descriptors (one per rider and a few per thread); this "
               "process may open " + std::to_string(lim.rlim_cur) + " (hard limit " +
               (lim.rlim_max == RLIM_INFINITY ? std::string("unlimited") : std::to_string(lim.rlim_max)) + ")";
    return std::nullopt;
}

} // namespace bots
