#include "engine/net/http_transfer.hpp"

#include <cerrno>
#include <cstring>

namespace engine::net {

namespace {

constexpr long kMaxRedirects = 10;

std::string overCapText(std::size_t cap) { return "response over " + std::to_string(cap) + " bytes"; }

} // namespace

HttpTransfer::HttpTransfer(HttpRequest request) : request_(std::move(request)) {}

HttpTransfer::~HttpTransfer() {
    if (easy_) curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
    closeFile(false); // still open here means never finished
}

bool HttpTransfer::prepare(std::string& error) {
    easy_ = curl_easy_init();
    if (!easy_) {
        error = "cannot create a transfer";
        return false;
    }
    const HttpRequest& r = request_;
    bool credential = false;
    bool listed = true;
    auto append = [&](const std::string& line) {
        if (curl_slist* next = curl_slist_append(headers_, line.c_str()))
            headers_ = next;
        else
            listed = false;
    };
    // "Name;" is libcurl's way of sending a header with an empty value; "Name:" removes one.
    auto addHeader = [&](const std::string& name, const std::string& value) {
        append(value.empty() ? name + ";" : name + ": " + value);
    };
    bool typed = false;
    for (const HttpHeader& h : r.headers) {
        addHeader(h.name, h.value);
        credential = credential || h.credential;
        typed = typed || curl_strequal(h.name.c_str(), "Content-Type");
    }
    const bool hasBody = !r.body.empty() || (r.method != "GET" && r.method != "HEAD");
    if (!r.contentType.empty()) {
        addHeader("Content-Type", r.contentType);
    } else if (hasBody && !typed) {
        append("Content-Type:"); // no default form type
    }
    // Without this, libcurl holds back larger bodies for a second waiting for "100 Continue".
    append("Expect:");
    if (!listed) {
        error = "out of memory";
        return false;
    }

    if (!r.downloadPath.empty()) {
        file_ = std::fopen(r.downloadPath.c_str(), "wb");
        if (!file_) {
            error = "cannot open download file " + r.downloadPath + ": " + std::strerror(errno);
            return false;
        }
    }

    curl_easy_setopt(easy_, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, curlError_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::onData);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    // A request with a body is sent once and only to the address given: libcurl would re-send it
    // by itself on a kept-alive connection that died before the answer (the service would get
    // the record twice), and a redirect would turn it into a GET that never carries the form.
    hasBody_ = hasBody;
    follows_ = !credential && !hasBody;
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, follows_ ? 1L : 0L);
    if (hasBody) curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
    if (r.connectTimeoutMs > 0) curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, r.connectTimeoutMs);
    if (r.timeoutMs > 0) curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, r.timeoutMs);
    if (r.maxBodyBytes > 0)
        curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBodyBytes));
    if (r.method == "HEAD") {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (!hasBody) {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, r.body.data());
        if (r.method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    return true;
}

std::size_t HttpTransfer::onData(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<HttpTransfer*>(self)->take(data, size * count);
}

// Returning less than `n` makes libcurl abort the transfer with a write error.
std::size_t HttpTransfer::take(const char* data, std::size_t n) {
    if (request_.maxBodyBytes > 0 && n > request_.maxBodyBytes - received_) {
        overCap_ = true;
        return 0;
    }
    received_ += n;
    if (file_) {
        if (std::fwrite(data, 1, n, file_) != n) {
            writeError_ = "cannot write download file " + request_.downloadPath + ": " + std::strerror(errno);
            return 0;
        }
        return n;
    }
    body_.append(data, n);
    return n;
}

HttpResponse HttpTransfer::finish(CURLcode result) {
    HttpResponse out;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &out.status);
    if (file_ && std::fflush(file_) != 0 && result == CURLE_OK)
        writeError_ = "cannot write download file " + request_.downloadPath + ": " + std::strerror(errno);
    if (result != CURLE_OK || !writeError_.empty()) {
        out.networkError = true;
        if (overCap_ || result == CURLE_FILESIZE_EXCEEDED)
            out.error = overCapText(request_.maxBodyBytes);
        else if (!writeError_.empty())
            out.error = writeError_;
        else
            out.error = curlError_[0] ? curlError_ : curl_easy_strerror(result);
    } else {
        out.body = std::move(body_);
        // A redirect not followed for a request with a body means the request was not carried out.
        out.unfollowedRedirect = hasBody_ && out.status >= 300 && out.status < 400;
        if (out.status >= 400 || out.unfollowedRedirect) out.error = "HTTP " + std::to_string(out.status);
    }
    closeFile(out.success());
    return out;
}

void HttpTransfer::abandon() { closeFile(false); }

void HttpTransfer::closeFile(bool keep) {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    if (!keep) std::remove(request_.downloadPath.c_str());
}

} // namespace engine::net
