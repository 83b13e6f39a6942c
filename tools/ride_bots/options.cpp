/*
 * Turns the address given by the user into a plain ws base address, or refuses it with a reason in
 * `why`. The tests run in order and the first failure decides: syntax, TLS, loopback host, then
 * path or query.
 */
#include "options.hpp"

#include "engine/net/socketio_address.hpp"

namespace bots {

namespace {

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    // 127.0.0.0/8 written as a dotted quad.
    if (host.rfind("127.", 0) != 0) return false;
    // Three dots are required, so 127.1 is refused, and any letter ends the test, so a host name
    // that merely begins with "127." does not pass.
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

} // namespace

std::optional<std::string> loopbackBase(const std::string& url, std::string& why) {
    auto a = engine::net::parseSocketIoAddress(url, why);
    if (!a) return std::nullopt;
    if (a->tls) {
        why = "only ws:// or http:// addresses (a loopback server needs no TLS)";
        return std::nullopt;
    }
    if (!isLoopbackHost(a->host)) {
        why = "host '" + a->host + "' is not a loopback address (127.0.0.0/8, ::1, localhost)";
        return std::nullopt;
    }
    if (a->nsp != "/" || !a->query.empty()) {
        why = "give the server's base address without a path or query";
        return std::nullopt;
    }
    return "ws://" + a->hostHeader();
}

} // namespace bots
