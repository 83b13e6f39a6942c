#pragma once
// The client's transfer thread: one libcurl multi handle running every request in flight.
// It never runs callbacks; each finished request is handed to `Finished`, called on this thread.
#include "engine/core/main_queue.hpp"
#include "engine/net/http_request.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::net {

using RequestId = std::uint64_t;
using ActivityToken = std::shared_ptr<MainQueue::Activity>;

class HttpWorker {
public:
    using Finished = std::function<void(RequestId, HttpResponse, ActivityToken)>;

    explicit HttpWorker(Finished finished);
    // Stops the thread at once; transfers in flight are aborted and never reported.
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // Thread-safe.
    void submit(RequestId id, HttpRequest request, ActivityToken activity);
    void cancel(RequestId id);

private:
    struct Job {
        RequestId id;
        HttpRequest request;
        ActivityToken activity;
    };
    void run();

    Finished finished_;
    CURLM* multi_ = nullptr;
    std::mutex mu_;
    std::vector<Job> incoming_;
    std::vector<RequestId> cancels_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace engine::net
