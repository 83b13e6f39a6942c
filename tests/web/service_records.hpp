#pragma once
// The test's own side of the real reference web service: blocking requests, the records it
// holds for an account, the flags that point a `ride` process at it, and a count of log lines.
#include "support/backend.hpp"
#include "support/http_test_server.hpp"
#include "support/ride_session.hpp"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace web_test {

struct Answer {
    long status = 0;
    std::string body;
};

inline std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// One blocking request: a GET, or with `forward` the same POST again (its body, content type
// and idempotency key).
inline Answer http(const std::string& url, const test_support::RecordedRequest* forward = nullptr) {
    Answer a;
    CURL* c = curl_easy_init();
    curl_slist* headers = nullptr;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
    if (forward) {
        for (const char* name : {"Content-Type", "Idempotency-Key"})
            if (auto v = forward->header(name)) headers = curl_slist_append(headers, (std::string(name) + ": " + *v).c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(forward->body.size()));
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, forward->body.c_str());
    }
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return a;
}

inline std::string origin(const test::Backend& b) { return "http://127.0.0.1:" + std::to_string(b.port()); }

// The records the service holds for `account`, oldest first.
inline nlohmann::json records(const test::Backend& b, const std::string& account) {
    auto a = http(origin(b) + "/velto/api/records?accountId=" + account);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.status == 200 ? nlohmann::json::parse(a.body)["records"] : nlohmann::json::array();
}

// A `ride` process on virtual time that uploads to `webOrigin` and keeps its data in `data`.
inline std::string rideFlags(const std::string& webOrigin, const std::filesystem::path& data, const std::string& extra = "") {
    return "--headless --virtual-time --seed 11 --web-base-url " + webOrigin + "/velto/api --data-dir " + data.string() +
           " " + extra;
}

inline std::size_t linesWith(const test::RideSession& ride, const std::string& part) {
    std::size_t n = 0;
    for (auto& l : ride.lines()) n += l.find(part) != std::string::npos;
    return n;
}

} // namespace web_test
