#pragma once
// libcurl is loaded at its first use, not at start (curl_on_demand.cpp).
#include <string>

namespace engine::net {

// Why libcurl cannot be used, or empty when it is loaded; loads it if nothing has yet.
std::string curlUnavailable();

} // namespace engine::net
