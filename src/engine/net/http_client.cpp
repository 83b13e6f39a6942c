#include "engine/net/http_client.hpp"

namespace engine::net {

HttpClient::HttpClient(MainQueue& queue)
    : queue_(queue), callbacks_(std::make_shared<Callbacks>()),
      worker_(std::make_unique<HttpWorker>([this](RequestId id, HttpResponse response, ActivityToken activity) {
          post(id, std::move(response), std::move(activity));
      })) {}

HttpClient::~HttpClient() {
    worker_.reset();
    callbacks_->clear();
}

RequestId HttpClient::send(HttpRequest request, Callback done) {
    const RequestId id = nextId_++;
    callbacks_->emplace(id, std::move(done));
    auto activity = std::make_shared<MainQueue::Activity>(queue_);
    if (std::string problem = checkRequest(request); !problem.empty()) {
        HttpResponse refused;
        refused.networkError = true;
        refused.error = "request refused: " + problem;
        post(id, std::move(refused), std::move(activity));
        return id;
    }
    worker_->submit(id, std::move(request), std::move(activity));
    return id;
}

void HttpClient::cancel(RequestId id) {
    if (callbacks_->erase(id) > 0) worker_->cancel(id);
}

// Any thread. The job holds the activity token until it has run, so the queue counts the
// request as in flight until its callback is done.
void HttpClient::post(RequestId id, HttpResponse response, ActivityToken activity) {
    queue_.post([callbacks = callbacks_, id, response = std::move(response), activity = std::move(activity)]() mutable {
        auto it = callbacks->find(id);
        if (it == callbacks->end()) return; // cancelled, or the client is gone
        Callback done = std::move(it->second);
        callbacks->erase(it);
        if (done) done(response);
    });
}

} // namespace engine::net
