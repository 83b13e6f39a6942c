#pragma once
// The stdio host protocol: commands on standard input, one a line; every text the module
// sends to the host, every scene switch and every answer on standard output. Described in
// docs/host-protocol.md.
#include "host/runtime.hpp"

#include <iosfwd>

namespace host {

int runStdioHost(Runtime& rt, std::istream& in, std::ostream& out);

} // namespace host
