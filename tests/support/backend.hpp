#pragma once
// The real reference backend (services/) on a free loopback port, for as long as the object lives.
#include "engine/net/node_peer.hpp"
#include "support/ride_process.hpp"

#include <memory>
#include <string>

namespace test {

struct Backend {
    std::unique_ptr<ride_test::NodePeer> node;
    explicit Backend(const std::string& name = "backend", double transformInterval = 0.3) {
        node = std::make_unique<ride_test::NodePeer>(
            std::string(RIDE_SOURCE_DIR) + "/services/bin/server.js",
            std::vector<std::string>{"--port", "0", "--data", scratchDir(name).string(), "--transform-interval",
                                     std::to_string(transformInterval)},
            "listening http://127.0.0.1:");
    }
    int port() const { return node->port(); }
    std::string web() const { return "http://127.0.0.1:" + std::to_string(port()) + "/velto/api"; }
    std::string room() const { return "ws://127.0.0.1:" + std::to_string(port()); }
    // Flags for the ride binary that point it at this backend.
    std::string flags() const { return " --web-base-url " + web() + " --room-server-url " + room(); }
    // The records list for `account` as the service answers it (JSON), or "<curl failed>".
    std::string records(const std::string& account) const {
        const auto file = scratchDir("records") / ("r" + account + ".json");
        const std::string cmd = "curl -fsS '" + web() + "/records?accountId=" + account + "' > '" + file.string() + "'";
        if (std::system(cmd.c_str()) != 0) return "<curl failed>";
        std::ifstream f(file);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

} // namespace test
