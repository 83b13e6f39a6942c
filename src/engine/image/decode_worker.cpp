/*
 * Decodes images one at a time, in request order, on its own thread. decode() queues the bytes,
 * run() decodes them, and the result is posted to the MainQueue, so done runs where that queue is
 * drained.
 */
#include "engine/image/decode_worker.hpp"

#include <memory>
#include <span>

namespace engine::image {

DecodeWorker::DecodeWorker(MainQueue& queue) : queue_(queue), thread_([this] { run(); }) {}

DecodeWorker::~DecodeWorker() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
        // Waiting jobs are dropped without calling done; one already being decoded finishes before
        // join() returns.
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void DecodeWorker::decode(std::string bytes, DecodeLimits limits, Done done) {
    {
        std::lock_guard lock(mu_);
        jobs_.push_back({std::move(bytes), limits, std::move(done), MainQueue::Activity(queue_)});
    }
    wake_.notify_one();
}

void DecodeWorker::run() {
    for (;;) {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Decoding runs unlocked, so decode() callers need not wait for it.
        lock.unlock();

        auto result = std::make_shared<std::pair<std::optional<Texture>, std::string>>();
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(job.bytes.data()), job.bytes.size());
        result->first = decodeImage(bytes, result->second, job.limits);
        // The activity token goes with the result, so the queue never looks idle in between.
        auto activity = std::make_shared<MainQueue::Activity>(std::move(job.activity));
        // std::function needs a copyable callable, hence the shared pointer around the move-only
        // token.
        queue_.post([done = std::move(job.done), result, activity] { done(result->first, result->second); });
    }
}

} // namespace engine::image
