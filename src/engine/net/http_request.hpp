#pragma once
// What the HTTP client is asked for and what it reports back.
#include <cstddef>
#include <string>
#include <vector>

namespace engine::net {

struct HttpHeader {
    std::string name;
    std::string value;
    // A credential is never logged, and a request that carries one does not follow redirects,
    // since the client would hand the header to whatever host the redirect names.
    bool credential = false;
};

struct HttpRequest {
    std::string method = "GET"; // upper-case token: GET, POST, PUT, DELETE, HEAD, ...
    std::string url;            // http:// or https:// only
    std::vector<HttpHeader> headers;
    std::string body;           // sent for every method but GET and HEAD with an empty body
    std::string contentType;    // empty: no Content-Type header at all
    std::string downloadPath;   // set: the body goes to this file as it arrives, not into memory
    std::size_t maxBodyBytes = 0; // 0: no cap
    // 0: libcurl's own (a connect gives up after 300 s, a transfer never does).
    long connectTimeoutMs = 0;  // until the connection stands
    long timeoutMs = 0;         // the whole request, connecting included
};

struct HttpResponse {
    // No complete response arrived (refused request, no connection, name lookup failed,
    // transfer broken or over its cap). `body` is then empty.
    bool networkError = false;
    std::string error; // why, for a network error or an HTTP error; empty on success
    long status = 0;   // 0 when no response line arrived
    std::string body;  // empty when the body went to a file
    // A request with a body got a 3xx: redirects are not followed for it, so it was not carried out.
    bool unfollowedRedirect = false;

    bool httpError() const { return !networkError && (status >= 400 || unfollowedRedirect); }
    bool success() const { return !networkError && !httpError(); }
};

// Empty when the request may be sent; otherwise why not. Only http and https URLs with a
// host pass; header names must be tokens and no value may hold CR, LF or NUL.
std::string checkRequest(const HttpRequest& request);

} // namespace engine::net
