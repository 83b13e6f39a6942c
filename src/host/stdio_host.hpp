#pragma once
// The stdio host protocol: commands on standard input, one a line; every text the module
// sends to the host, every scene switch and every answer on standard output. Described in
// docs/host-protocol.md.
#include "host/runtime.hpp"

#include <iosfwd>

namespace host {

int runStdioHost(Runtime& rt, std::istream& in, std::ostream& out);

// Takes network completions in until nothing is in flight or `wallSeconds` passed, without
// running a frame: module time stands still. A replay ends with this, so what the ride sent
// arrives as it did in the recorded run.
void finishNetwork(Runtime& rt, double wallSeconds);

} // namespace host
