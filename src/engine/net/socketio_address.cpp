/*
 * Splits an address into TLS flag, host, port, namespace and query, and builds from these the
 * request target and Host header of the websocket upgrade. Parsing works from left to right on
 * views into the url and copies out the pieces it keeps. The first problem found ends it with a
 * reason in why.
 */
#include "engine/net/socketio_address.hpp"

#include <charconv>

namespace engine::net {

std::string SocketIoAddress::target() const {
    // The trailing slash matters: the server matches "/socket.io/" as a prefix.
    std::string t = "/socket.io/?EIO=4&transport=websocket";
    // A query of "room=7" gives "/socket.io/?EIO=4&transport=websocket&room=7".
    if (!query.empty()) t += "&" + query;
    return t;
}

std::string SocketIoAddress::hostHeader() const {
    // The parser strips the brackets of an IPv6 literal, so they are put back here: host "::1" and
    // port "80" give "[::1]:80".
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return h + ":" + port;
}

std::optional<SocketIoAddress> parseSocketIoAddress(std::string_view url, std::string& why) {
    SocketIoAddress a;
    std::size_t sep = url.find("://");
    if (sep == url.npos) {
        why = "no scheme";
        return std::nullopt;
    }
    std::string_view scheme = url.substr(0, sep);
    if (scheme == "ws" || scheme == "http") {
        a.tls = false;
    } else if (scheme == "wss" || scheme == "https") {
        a.tls = true;
    } else {
        why = "unsupported scheme '" + std::string(scheme) + "'";
        return std::nullopt;
    }
    std::string_view rest = url.substr(sep + 3);
    std::size_t pathAt = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, pathAt);
    // substr(npos) would throw, so an address that ends after the authority gets an empty tail.
    std::string_view tail = pathAt == rest.npos ? std::string_view{} : rest.substr(pathAt);
    if (authority.find('@') != authority.npos) {
        why = "credentials in the address are not supported";
        return std::nullopt;
    }

    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == authority.npos) {
            why = "unterminated IPv6 literal";
            return std::nullopt;
        }
        // For "[::1]:90" close is 4, so three characters from index 1 give "::1", and ":90" is
        // left for the port.
        a.host.assign(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                why = "junk after IPv6 literal";
                return std::nullopt;
            }
            portText = after.substr(1);
        }
    } else {
        std::size_t colon = authority.rfind(':');
        // Without a colon the count is npos, which takes the whole authority as the host.
        a.host.assign(authority.substr(0, colon));
        if (colon != authority.npos) portText = authority.substr(colon + 1);
    }
    if (a.host.empty()) {
        why = "no host";
        return std::nullopt;
    }
    // "host:" with nothing after the colon also gets the default port of its scheme.
    if (portText.empty()) {
        a.port = a.tls ? "443" : "80";
    } else {
        unsigned port = 0;
        auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // from_chars stops at the first character that is no digit, so the end pointer is what
        // rejects "80x".
        if (ec != std::errc() || ptr != portText.data() + portText.size() || port == 0 || port > 65535) {
            why = "bad port '" + std::string(portText) + "'";
            return std::nullopt;
        }
        // Writing the parsed number back drops leading zeros: "0080" becomes "80".
        a.port = std::to_string(port);
    }

    std::size_t fragment = tail.find('#');
    if (fragment != tail.npos) tail = tail.substr(0, fragment);
    std::size_t q = tail.find('?');
    std::string_view path = tail.substr(0, q);
    if (q != tail.npos) a.query.assign(tail.substr(q + 1));
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // "/room/" arrives here as "/room"; an empty path keeps the default "/".
    if (!path.empty()) a.nsp.assign(path);
    // In a Socket.IO packet a comma ends the namespace, so one inside the name would split it.
    if (a.nsp.find(',') != std::string::npos) {
        why = "a namespace cannot contain ','";
        return std::nullopt;
    }
    return a;
}

} // namespace engine::net
