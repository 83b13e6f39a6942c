/*
 * Vets a request before it reaches the worker thread: the method first, then the URL through
 * libcurl's own parser, then headers and content type. The first problem found ends the check and
 * becomes the text of the refusal.
 */
#include "engine/net/http_request.hpp"
#include "engine/net/curl_on_demand.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace engine::net {

namespace {

bool isToken(std::string_view s) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
               extra.find(c) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view s) {
    // The length 3 is needed: built from the bare literal, the view would end before the NUL and
    // only CR and LF would be searched for.
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

std::string checkUrl(const std::string& url) {
    if (url.empty()) return "empty URL";
    // c_str() below ends at the first NUL, so libcurl would otherwise judge only the part before
    // it.
    if (url.find('\0') != std::string::npos) return "URL holds a NUL byte";
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    // A null handle has two possible causes; an empty answer from curlUnavailable leaves memory as
    // the one reported.
    if (!parsed) {
        const std::string why = curlUnavailable();
        return why.empty() ? "out of memory" : why;
    }
    // No flags: a URL without a scheme is refused rather than guessed to be http.
    if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
        return std::string("malformed URL: ") + curl_url_strerror(rc);
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return "URL without a scheme";
    // The scheme string is libcurl's allocation, so it is copied before curl_free releases it.
    std::string s = lower(scheme);
    curl_free(scheme);
    if (s != "http" && s != "https") return "URL scheme \"" + s + "\" is not allowed (only http and https)";
    return {};
}

} // namespace

std::string checkRequest(const HttpRequest& request) {
    // isToken accepts lower case, hence the second test. HttpTransfer compares with "GET" and
    // "HEAD" exactly, so "get" would be treated there as a request with a body.
    if (!isToken(request.method) ||
        !std::all_of(request.method.begin(), request.method.end(), [](char c) { return c < 'a' || c > 'z'; }))
        return "invalid HTTP method \"" + request.method + "\"";
    if (std::string problem = checkUrl(request.url); !problem.empty()) return problem;
    for (const HttpHeader& h : request.headers) {
        if (!isToken(h.name)) return "invalid header name";
        // The value is not quoted: it may be a credential.
        if (!isFieldValue(h.value)) return "value of header " + h.name + " holds a line break or NUL";
    }
    if (!isFieldValue(request.contentType)) return "content type holds a line break or NUL";
    return {};
}

} // namespace engine::net
