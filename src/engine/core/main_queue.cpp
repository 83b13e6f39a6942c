/*
 * Passes jobs between threads through a locked list. drain() swaps that list out and runs it
 * unlocked, so a running job can post more without deadlock.
 */
#include "engine/core/main_queue.hpp"

#include <exception>

namespace engine {

void MainQueue::post(Job job) {
    {
        std::lock_guard lock(mu_);
        jobs_.push_back(std::move(job));
    }
    posted_.notify_one();
}

bool MainQueue::waitForJob(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mu_);
    // The predicate covers spurious wakeups and jobs posted before the wait began.
    return posted_.wait_for(lock, timeout, [this] { return !jobs_.empty(); });
}

std::size_t MainQueue::drain() {
    {
        std::lock_guard lock(mu_);
        running_.swap(jobs_);
    }
    std::size_t n = 0;
    while (!running_.empty()) {
        // Taken off the list before it runs, so a throwing job is not run twice.
        Job job = std::move(running_.front());
        running_.pop_front();
        try {
            if (job) job();
        } catch (const std::exception& e) {
            if (onError) onError(e.what());
        } catch (...) {
            if (onError) onError("unknown error");
        }
        ++n;
    }
    return n;
}

bool MainQueue::empty() const {
    std::lock_guard lock(mu_);
    return jobs_.empty();
}

std::size_t MainQueue::size() const {
    std::lock_guard lock(mu_);
    return jobs_.size();
}

} // namespace engine
