#pragma once
// The one door from other threads into the main thread. Network clients post their
// completions and events here; the frame loop drains it at the start of every frame, in
// arrival order. `Activity` tokens let tools wait until no network work is pending.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace engine {

class MainQueue {
public:
    using Job = std::function<void()>;

    // Thread-safe. Jobs run on the main thread during the next drain.
    void post(Job job);

    // Main thread only. Runs every job queued before the call; jobs posted while draining wait
    // for the next frame, so one frame never spins forever on a busy producer.
    std::size_t drain();

    // Told about a job that threw; the drain goes on with the next job.
    std::function<void(const char* what)> onError;

    bool empty() const;
    std::size_t size() const;

    // Main thread only. Sleeps until a job is queued or `timeout` passes; true when one is
    // waiting. For loops that have nothing to do until the network answers.
    bool waitForJob(std::chrono::nanoseconds timeout);

    // Counts network work in flight (a request running, a connection being opened).
    class Activity {
    public:
        explicit Activity(MainQueue& q) : q_(&q) { q_->busy_.fetch_add(1); }
        Activity(const Activity&) = delete;
        Activity& operator=(const Activity&) = delete;
        Activity(Activity&& o) noexcept : q_(o.q_) { o.q_ = nullptr; }
        ~Activity() { if (q_) q_->busy_.fetch_sub(1); }
    private:
        MainQueue* q_;
    };
    int busy() const { return busy_.load(); }
    bool idle() const { return busy() == 0 && empty(); }

private:
    mutable std::mutex mu_;
    std::condition_variable posted_;
    std::deque<Job> jobs_;
    std::deque<Job> running_;
    std::atomic<int> busy_{0};
};

} // namespace engine
