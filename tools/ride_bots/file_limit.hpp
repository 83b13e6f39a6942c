#pragma once
// Each rider holds one socket: a big run needs the process's descriptor limit at its hard maximum.
#include <cstddef>
#include <optional>
#include <string>

namespace bots {

// Descriptors a run needs beyond its riders' sockets: each event loop's own (epoll, its wakeup, its timer, a
// resolver's), the standard streams and some slack.
std::size_t descriptorsFor(int riders, int loops);

// Raises the soft limit to the hard one. Returns why not when even the hard limit is below `needed`.
std::optional<std::string> raiseFileLimit(std::size_t needed);

} // namespace bots
