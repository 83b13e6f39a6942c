#include "host/sim_host.hpp"

#include <ostream>

namespace host {

int runSimHost(Runtime&, const SimOptions&, std::ostream& out) {
    out << "the host simulator is not built yet\n";
    return 2;
}

} // namespace host
