#pragma once
// Where a Socket.IO client connects: "ws://host:port/namespace". The path of the address is the
// namespace; the websocket itself always goes to /socket.io/.
#include <optional>
#include <string>
#include <string_view>

namespace engine::net {

struct SocketIoAddress {
    bool tls = false;       // wss:// or https://
    std::string host;       // without brackets for IPv6 literals
    std::string port;       // decimal
    std::string nsp = "/";  // the namespace to join
    std::string query;      // extra query parameters, without '?', passed through to the server

    // Request target of the websocket upgrade.
    std::string target() const;
    // Value of the Host header.
    std::string hostHeader() const;
};

// Accepts ws, wss, http and https. On failure returns nullopt and says why.
std::optional<SocketIoAddress> parseSocketIoAddress(std::string_view url, std::string& why);

} // namespace engine::net
