#pragma once
// Asynchronous HTTP for the main thread. Requests run on the client's own worker thread;
// each completion is posted to the MainQueue, so callbacks run on the main thread between
// frames, in the order in which the requests finished. No overall timeout and no retry.
#include "engine/core/main_queue.hpp"
#include "engine/net/http_request.hpp"
#include "engine/net/http_worker.hpp"

#include <functional>
#include <memory>
#include <unordered_map>

namespace engine::net {

class HttpClient {
public:
    using Callback = std::function<void(HttpResponse&)>;

    // `queue` must outlive the client and every job the client posted to it.
    explicit HttpClient(MainQueue& queue);
    // Stops the worker and aborts transfers in flight; no callback runs afterwards, not even
    // one whose completion already sits in the queue.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Main thread. Returns at once; `done` runs exactly once, during a later drain of the
    // queue, unless the request is cancelled first. A request that `checkRequest` refuses
    // completes as a network error without touching the network or the filesystem.
    // Ids start at 1 and are never reused by this client.
    RequestId send(HttpRequest request, Callback done);

    // Main thread. After this `done` of `id` never runs; a transfer in flight is aborted.
    // Unknown or finished ids are ignored.
    void cancel(RequestId id);

    // Main thread. Requests whose callback has not run yet and was not cancelled.
    std::size_t pending() const { return callbacks_->size(); }

private:
    using Callbacks = std::unordered_map<RequestId, Callback>;
    void post(RequestId id, HttpResponse response, ActivityToken activity);

    MainQueue& queue_;
    // Shared with the jobs in the queue, which look their callback up here when they run.
    std::shared_ptr<Callbacks> callbacks_;
    RequestId nextId_ = 1;
    std::unique_ptr<HttpWorker> worker_; // last: stopped before the rest goes
};

} // namespace engine::net
