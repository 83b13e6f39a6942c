#pragma once
// One request as libcurl runs it: the easy handle, its options and the body as it arrives.
// Owned and used by the client's worker thread only.
#include "engine/net/http_request.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <string>

namespace engine::net {

class HttpTransfer {
public:
    explicit HttpTransfer(HttpRequest request);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Sets up the handle and opens the download file; false with `error` set when it cannot.
    bool prepare(std::string& error);
    CURL* handle() const { return easy_; }

    // The handle finished with `result`: classify and hand over the outcome. A download that
    // did not succeed leaves no file behind.
    HttpResponse finish(CURLcode result);

    // The request was dropped before finishing: removes a partial download.
    void abandon();

private:
    static std::size_t onData(char* data, std::size_t size, std::size_t count, void* self);
    std::size_t take(const char* data, std::size_t n);
    void closeFile(bool keep);

    HttpRequest request_;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string body_;
    std::size_t received_ = 0;
    bool overCap_ = false;
    bool hasBody_ = false;
    bool follows_ = false;   // redirects are followed (never for a request with a body)
    std::string writeError_;
    char curlError_[CURL_ERROR_SIZE] = {};
};

} // namespace engine::net
