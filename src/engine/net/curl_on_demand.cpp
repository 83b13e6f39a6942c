// libcurl, loaded on first use. libcurl pulls in two dozen libraries (TLS, LDAP, Kerberos, SSH,
// IDN) whose loading was most of a start of the module; now a start, and every app that embeds
// the module, pays for them only at the first web request.
//
// The functions here are the ones the HTTP client calls, under libcurl's own names and
// prototypes (the compiler checks them against <curl/curl.h>): each forwards to the library's,
// or fails the way libcurl reports failure when the library cannot be loaded. They are not
// exported: `ride` exports nothing and libride_module.so only the C ABI, so libcurl's calls to
// itself never land here.
#define CURL_DISABLE_TYPECHECK   // the type-checking macros would hide the functions defined below
#include "engine/net/curl_on_demand.hpp"

#include "engine/util/library_on_demand.hpp"

#include <curl/curl.h>

#include <cstdarg>
#include <string>

// Every libcurl function the client (and a test's own requests) uses; a new call needs a line here.
#define RIDE_CURL_FUNCTIONS(X)                                                                 \
    X(curl_global_init) X(curl_global_cleanup) X(curl_free) X(curl_strequal)                   \
    X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo)            \
    X(curl_easy_perform)                                                                       \
    X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)                          \
    X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle)                          \
    X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_info_read)                  \
    X(curl_multi_poll) X(curl_multi_wakeup)                                                    \
    X(curl_url) X(curl_url_cleanup) X(curl_url_set) X(curl_url_get) X(curl_url_strerror)

namespace engine::net {

namespace {

RIDE_LIBRARY_ON_DEMAND(Curl, "libcurl.so.4", RIDE_CURL_FUNCTIONS);

// Loaded once, by whichever thread asks first (the main thread checking a URL or the client's
// worker); a function-local static is initialised exactly once.
const Curl& curl() {
    static const Curl c;
    return c;
}

} // namespace

std::string curlUnavailable() { return curl().lib.error(); }

} // namespace engine::net

using engine::net::curl;

extern "C" {

CURLcode curl_global_init(long flags) { return curl().ok() ? curl().curl_global_init(flags) : CURLE_FAILED_INIT; }
void curl_global_cleanup(void) { if (curl().ok()) curl().curl_global_cleanup(); }
void curl_free(void* p) { if (curl().ok()) curl().curl_free(p); }
int curl_strequal(const char* a, const char* b) { return curl().ok() ? curl().curl_strequal(a, b) : 0; }

CURL* curl_easy_init(void) { return curl().ok() ? curl().curl_easy_init() : nullptr; }
void curl_easy_cleanup(CURL* h) { if (curl().ok()) curl().curl_easy_cleanup(h); }

// The prototypes end in an enum before the "...", which clang flags for va_start; libcurl's own
// definitions are written the same way, and the enums are int-sized on every ABI we build for.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
    if (!curl().ok()) return CURLE_FAILED_INIT;
    // The one argument has the type of the option's range, which is how libcurl reads it too.
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) rc = curl().curl_easy_setopt(h, option, va_arg(ap, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) rc = curl().curl_easy_setopt(h, option, va_arg(ap, curl_off_t));
    else rc = curl().curl_easy_setopt(h, option, va_arg(ap, void*));   // data, strings, lists, functions
    va_end(ap);
    return rc;
}

CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
    if (!curl().ok()) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    const CURLcode rc = curl().curl_easy_getinfo(h, info, va_arg(ap, void*));   // always where to write
    va_end(ap);
    return rc;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

CURLcode curl_easy_perform(CURL* h) { return curl().ok() ? curl().curl_easy_perform(h) : CURLE_FAILED_INIT; }

const char* curl_easy_strerror(CURLcode code) {
    return curl().ok() ? curl().curl_easy_strerror(code) : curl().lib.error().c_str();
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().ok() ? curl().curl_slist_append(list, text) : nullptr;
}
void curl_slist_free_all(curl_slist* list) { if (curl().ok()) curl().curl_slist_free_all(list); }

CURLM* curl_multi_init(void) { return curl().ok() ? curl().curl_multi_init() : nullptr; }
CURLMcode curl_multi_cleanup(CURLM* m) { return curl().ok() ? curl().curl_multi_cleanup(m) : CURLM_BAD_HANDLE; }
CURLMcode curl_multi_add_handle(CURLM* m, CURL* h) {
    return curl().ok() ? curl().curl_multi_add_handle(m, h) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_remove_handle(CURLM* m, CURL* h) {
    return curl().ok() ? curl().curl_multi_remove_handle(m, h) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_perform(CURLM* m, int* running) {
    return curl().ok() ? curl().curl_multi_perform(m, running) : CURLM_BAD_HANDLE;
}
CURLMsg* curl_multi_info_read(CURLM* m, int* left) { return curl().ok() ? curl().curl_multi_info_read(m, left) : nullptr; }
CURLMcode curl_multi_poll(CURLM* m, curl_waitfd* fds, unsigned int n, int timeoutMs, int* ret) {
    return curl().ok() ? curl().curl_multi_poll(m, fds, n, timeoutMs, ret) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_wakeup(CURLM* m) { return curl().ok() ? curl().curl_multi_wakeup(m) : CURLM_BAD_HANDLE; }

CURLU* curl_url(void) { return curl().ok() ? curl().curl_url() : nullptr; }
void curl_url_cleanup(CURLU* u) { if (curl().ok()) curl().curl_url_cleanup(u); }
CURLUcode curl_url_set(CURLU* u, CURLUPart part, const char* text, unsigned int flags) {
    return curl().ok() ? curl().curl_url_set(u, part, text, flags) : CURLUE_BAD_HANDLE;
}
CURLUcode curl_url_get(CURLU* u, CURLUPart part, char** text, unsigned int flags) {
    return curl().ok() ? curl().curl_url_get(u, part, text, flags) : CURLUE_BAD_HANDLE;
}
const char* curl_url_strerror(CURLUcode code) {
    return curl().ok() ? curl().curl_url_strerror(code) : curl().lib.error().c_str();
}

} // extern "C"
